/*
 * Maps the rows of GnuCash's SQL tables to book entities and hands them to a BookSink, using only
 * the SqlBookTables interface. SqlBookReader::Read first checks that the required tables exist and
 * that their versions are known, then loads every slot into memory, since no query may run inside
 * another's callback. Entities follow table by table, and the book itself comes last. Accounts
 * have to be read before transactions: ReadAccounts collects the template accounts by which
 * ReadTransactions drops scheduled templates. SchemaVersions stands apart and only describes the
 * versions table.
 */
#include "platform/bridge/server/sources/gnucash/sql_book_reader.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/bridge/server/sources/gnucash/book_text.h"

namespace halyard::gnucash {
namespace {

// Copies the text, because the view belongs to the current row and does not outlast it.
std::string Str(const SqlRow& r, int column) { return std::string(r.Text(column)); }

// The newest version of each table this reader knows, as GnuCash's `versions`
// table counts them (GnuCash 2.6 to 5). Older versions hold the same columns.
struct TableVersion {
  std::string_view table;
  std::int64_t newest;
};
constexpr TableVersion kKnownVersions[] = {
    {"books", 1},     {"commodities", 1}, {"accounts", 1},  {"transactions", 4}, {"splits", 5},
    {"slots", 4},     {"lots", 2},        {"billterms", 2}, {"customers", 2},    {"vendors", 1},
    {"employees", 2}, {"jobs", 1},        {"invoices", 4},
};

// Without these Read gives up. The other tables are looked up one at a time and skipped when
// absent.
constexpr const char* kRequiredTables[] = {"books", "accounts", "transactions", "splits", "commodities", "slots"};

// The kvp slots of every object, flattened: a frame's slots hang off the
// frame's own guid (guid_val) and carry their full path as name.
class SlotTable {
 public:
  // Reads the whole table at once and groups it by owning object, so that Of() can be called from
  // inside the callbacks of later queries.
  explicit SlotTable(SqlBookTables& tables) {
    tables.Select(
        "SELECT obj_guid, name, slot_type, int64_val, string_val, double_val, timespec_val, guid_val, "
        "numeric_val_num, numeric_val_denom, " +
            tables.DateText("gdate_val") + " FROM slots ORDER BY " + tables.StorageOrder(""),
        [&](const SqlRow& s) {
          Row row{Str(s, 1), static_cast<int>(s.Int(2)), ""};
          // The type tells which column holds the value, and each value is kept as text: a numeric
          // of 250 over 100 becomes 250/100, unreduced, and a double of 0.5 becomes 0.500000. An
          // unlisted type keeps its name with an empty value.
          switch (row.type) {
            case 1: row.value = std::to_string(s.Int(3)); break;
            case 2: row.value = std::to_string(s.Real(5)); break;
            case 3: row.value = std::to_string(s.Int(8)) + "/" + std::to_string(s.Int(9)); break;
            case 4: row.value = Str(s, 4); break;
            // For type 9, a frame, this guid is no value of its own but the key under which the
            // frame's slots are stored; Collect follows it.
            case 5:
            case 9: row.value = Str(s, 7); break;
            case 6: row.value = Str(s, 6); break;
            case 10: row.value = Str(s, 10); break;
            default: break;
          }
          rows_[Str(s, 0)].push_back(std::move(row));
        });
  }

  Slots Of(const std::string& guid) const {
    Slots out;
    Collect(guid, out, 0);
    return out;
  }

 private:
  struct Row {
    std::string name;
    int type;
    std::string value;
  };
  // Adds the slots of one guid to out and descends into frames, which get no entry themselves. If
  // g1 holds a frame a pointing to g2, and g2 holds a/b with the value x, then Of(g1) is just a/b
  // = x. When a name comes twice, the later row wins. The depth limit ends the descent should
  // frames point back at each other; anything nested deeper is left out.
  void Collect(const std::string& guid, Slots& out, int depth) const {
    const auto it = rows_.find(guid);
    if (it == rows_.end() || depth > 32) return;
    for (const Row& r : it->second) {
      if (r.type == 9)
        Collect(r.value, out, depth + 1);
      else
        out[r.name] = r.value;
    }
  }
  std::unordered_map<std::string, std::vector<Row>> rows_;
};

class SqlBookReader {
 public:
  SqlBookReader(SqlBookTables& tables, BookSink& sink) : t_(tables), sink_(sink) {}

  void Read() {
    for (const char* table : kRequiredTables) {
      if (!t_.HasTable(table)) t_.Fail(std::string("it has no table ") + table + ", so it is no GnuCash book");
    }
    CheckVersions();
    const SlotTable slots(t_);
    BookInfo book;
    bool found = false;
    // Only the first row in storage order counts as the book. Its slots are gathered here, but it
    // is handed over at the very end of Read.
    t_.Select(
        "SELECT guid, root_account_guid, root_template_guid FROM books ORDER BY " + t_.StorageOrder("") + " LIMIT 1",
        [&](const SqlRow& s) {
          book = {Str(s, 0), Str(s, 1), Str(s, 2), slots.Of(Str(s, 0))};
          found = true;
        });
    if (!found) t_.Fail("it holds no book");
    t_.Select("SELECT namespace, mnemonic, fullname, fraction FROM commodities ORDER BY " + t_.StorageOrder(""),
              [&](const SqlRow& s) {
                sink_.OnCommodity({Str(s, 0), Str(s, 1), Str(s, 2), s.Int(3)});
              });
    // Must come before ReadTransactions, which relies on the set of template accounts filled here.
    ReadAccounts(book.template_root);
    if (t_.HasTable("lots")) {
      t_.Select("SELECT guid, account_guid FROM lots ORDER BY " + t_.StorageOrder(""), [&](const SqlRow& s) {
        sink_.OnLot({Str(s, 0), Str(s, 1), slots.Of(Str(s, 0))});
      });
    }
    ReadTransactions(slots);
    if (t_.HasTable("billterms")) {
      t_.Select(
          "SELECT guid, name, description, duedays, discountdays, discount_num, discount_denom "
          "FROM billterms ORDER BY " +
              t_.StorageOrder(""),
          [&](const SqlRow& s) {
            // The three terms start out empty and are set only from columns that hold something,
            // because Int() alone would turn a NULL into 0.
            BillTerm t{Str(s, 0), Str(s, 1), Str(s, 2), {}, {}, {}};
            if (!s.IsNull(3)) t.due_days = s.Int(3);
            if (!s.IsNull(4)) t.discount_days = s.Int(4);
            // Dividing as doubles keeps the fraction: 5 over 2 gives 2.5, where integers would
            // give 2. A denominator of 0, which is also how a NULL reads, leaves the discount
            // unset.
            if (!s.IsNull(5) && s.Int(6) != 0)
              t.discount = static_cast<double>(s.Int(5)) / static_cast<double>(s.Int(6));
            sink_.OnBillTerm(std::move(t));
          });
    }
    ReadOwners();
    if (t_.HasTable("jobs")) {
      t_.Select("SELECT guid, id, name, owner_type, owner_guid FROM jobs ORDER BY " + t_.StorageOrder(""),
                [&](const SqlRow& s) {
                  sink_.OnJob({Str(s, 0), Str(s, 1), Str(s, 2), OwnerTypeName(s.Int(3)), Str(s, 4)});
                });
    }
    if (t_.HasTable("invoices")) {
      t_.Select(
          "SELECT guid, id, owner_type, owner_guid, terms, post_txn, post_lot, date_posted "
          "FROM invoices ORDER BY " +
              t_.StorageOrder(""),
          [&](const SqlRow& s) {
            Invoice i{Str(s, 0), Str(s, 1), OwnerTypeName(s.Int(2)), Str(s, 3), Str(s, 4), Str(s, 5), Str(s, 6), {}};
            if (!s.IsNull(7)) i.posted = ParseInstant(s.Text(7));
            sink_.OnInvoice(std::move(i));
          });
    }
    // Sent last: a failure anywhere above throws first, so a sink that receives the book has been
    // given all its other entities.
    sink_.OnBook(std::move(book));
  }

 private:
  // A table that a newer GnuCash changed may hold what this mapping misreads.
  void CheckVersions() {
    // A book without this table passes unchecked.
    if (!t_.HasTable("versions")) return;
    t_.Select("SELECT table_name, table_version FROM versions", [&](const SqlRow& s) {
      for (const TableVersion& known : kKnownVersions) {
        // Only a higher number stops the read: splits at version 6 fails against the known 5,
        // while 4 or 5 goes on. Rows naming tables outside the list are ignored.
        if (known.table != s.Text(0) || s.Int(1) <= known.newest) continue;
        t_.Fail("its table " + Str(s, 0) + " is of version " + std::to_string(s.Int(1)) +
                ", and this bridge knows versions up to " + std::to_string(known.newest) +
                " (a newer GnuCash wrote it)");
      }
    });
  }

  // The accounts of the chart; the template accounts of scheduled
  // transactions (under the template root) are left out, and so are the
  // transactions that use them.
  void ReadAccounts(const std::string& template_root) {
    // All accounts are collected before any is judged, because a child may be stored ahead of its
    // parent and the walk below needs the complete parent map.
    std::vector<Account> accounts;
    std::unordered_map<std::string, std::string> parents;
    t_.Select(
        "SELECT a.guid, a.name, a.account_type, COALESCE(c.namespace || '::' || c.mnemonic, ''), "
        "a.parent_guid, a.code, a.description, a.hidden, a.placeholder FROM accounts a LEFT JOIN "
        "commodities c ON c.guid = a.commodity_guid ORDER BY " +
            t_.StorageOrder("a"),
        [&](const SqlRow& s) {
          Account a{Str(s, 0), Str(s, 1), Str(s, 2),     Str(s, 3),    Str(s, 4),
                    Str(s, 5), Str(s, 6), s.Int(7) != 0, s.Int(8) != 0};
          parents[a.guid] = a.parent;
          accounts.push_back(std::move(a));
        });
    for (Account& a : accounts) {
      std::string at = a.guid;
      bool in_template = false;
      // Climbs from the account to its ancestors. With A under B and B under the template root T,
      // the walk visits A, B, T and marks A; T itself matches at once. An empty or unknown parent
      // ends the climb and leaves the account in the chart. The hop limit ends it when parents
      // form a loop, since no real chain is longer than the number of accounts.
      for (std::size_t hops = 0; !at.empty() && hops <= accounts.size(); ++hops) {
        if (at == template_root) {
          in_template = true;
          break;
        }
        const auto it = parents.find(at);
        at = it == parents.end() ? std::string() : it->second;
      }
      if (in_template)
        template_accounts_.insert(a.guid);
      else
        sink_.OnAccount(std::move(a));
    }
  }

  void ReadTransactions(const SlotTable& slots) {
    // Maps a transaction's guid to its place in the vector, so that the splits, which come from a
    // second query in their own order, find their transaction.
    std::unordered_map<std::string, std::size_t> index;
    std::vector<Transaction> transactions;
    t_.Select(
        "SELECT t.guid, COALESCE(c.namespace || '::' || c.mnemonic, ''), t.num, t.post_date, t.enter_date, "
        "t.description FROM transactions t LEFT JOIN commodities c ON c.guid = t.currency_guid "
        "ORDER BY " +
            t_.StorageOrder("t"),
        [&](const SqlRow& s) {
          Transaction t;
          t.guid = Str(s, 0);
          t.currency = Str(s, 1);
          t.num = Str(s, 2);
          t.posted = ParseInstant(s.Text(3)).value_or(0);
          t.entered = ParseInstant(s.Text(4)).value_or(0);
          t.description = Str(s, 5);
          t.slots = slots.Of(t.guid);
          index.emplace(t.guid, transactions.size());
          transactions.push_back(std::move(t));
        });
    // Transactions are held back until all splits are read, because any later split may still show
    // that one belongs to a template.
    std::vector<bool> is_template(transactions.size(), false);
    t_.Select(
        "SELECT tx_guid, guid, account_guid, memo, action, reconcile_state, value_num, value_denom, "
        "quantity_num, quantity_denom, lot_guid FROM splits ORDER BY " +
            t_.StorageOrder(""),
        [&](const SqlRow& s) {
          const auto it = index.find(Str(s, 0));
          // A split whose transaction is not in the table is dropped.
          if (it == index.end()) return;
          Split split{Str(s, 1),
                      Str(s, 2),
                      Str(s, 3),
                      Str(s, 4),
                      s.Text(5).empty() ? 'n' : s.Text(5)[0],
                      {s.Int(6), s.Int(7)},
                      {s.Int(8), s.Int(9)},
                      Str(s, 10)};
          // One split in a template account is enough to leave out the whole transaction.
          if (template_accounts_.count(split.account)) is_template[it->second] = true;
          transactions[it->second].splits.push_back(std::move(split));
        });
    for (std::size_t i = 0; i < transactions.size(); ++i) {
      if (!is_template[i]) sink_.OnTransaction(std::move(transactions[i]));
    }
  }

  void ReadOwners() {
    if (t_.HasTable("customers")) {
      t_.Select(
          "SELECT guid, id, name, notes, active, addr_name, addr_addr1, addr_addr2, addr_addr3, addr_addr4, "
          "addr_phone, addr_fax, addr_email, shipaddr_name, shipaddr_addr1, shipaddr_addr2, shipaddr_addr3, "
          "shipaddr_addr4, shipaddr_phone, shipaddr_fax, shipaddr_email, terms FROM customers ORDER BY " +
              t_.StorageOrder(""),
          [&](const SqlRow& s) {
            // The numbers follow the column list above: the address takes columns 5 to 12, the
            // shipping address 13 to 20, and the terms are column 21. A column inserted in the
            // query shifts all that follow it.
            sink_.OnOwner({Owner::Kind::kCustomer, Str(s, 0), Str(s, 1), Str(s, 2), Str(s, 3), s.Int(4) != 0,
                           AddressAt(s, 5), AddressAt(s, 13), Str(s, 21)});
          });
    }
    if (t_.HasTable("vendors")) {
      t_.Select(
          "SELECT guid, id, name, notes, active, addr_name, addr_addr1, addr_addr2, addr_addr3, addr_addr4, "
          "addr_phone, addr_fax, addr_email, terms FROM vendors ORDER BY " +
              t_.StorageOrder(""),
          [&](const SqlRow& s) {
            sink_.OnOwner({Owner::Kind::kVendor,
                           Str(s, 0),
                           Str(s, 1),
                           Str(s, 2),
                           Str(s, 3),
                           s.Int(4) != 0,
                           AddressAt(s, 5),
                           {},
                           Str(s, 13)});
          });
    }
    if (t_.HasTable("employees")) {
      // The empty literal stands where the other two queries have notes, so active stays at column
      // 4 and the address still begins at 5.
      t_.Select(
          "SELECT guid, id, username, '', active, addr_name, addr_addr1, addr_addr2, addr_addr3, addr_addr4, "
          "addr_phone, addr_fax, addr_email FROM employees ORDER BY " +
              t_.StorageOrder(""),
          [&](const SqlRow& s) {
            sink_.OnOwner({Owner::Kind::kEmployee,
                           Str(s, 0),
                           Str(s, 1),
                           Str(s, 2),
                           Str(s, 3),
                           s.Int(4) != 0,
                           AddressAt(s, 5),
                           {},
                           ""});
          });
    }
  }

  // Takes eight columns in a row from first on: name, four address lines, phone, fax and email.
  // The queries in ReadOwners have to list them in this order without a gap.
  static Address AddressAt(const SqlRow& s, int first) {
    return {Str(s, first),     Str(s, first + 1), Str(s, first + 2), Str(s, first + 3),
            Str(s, first + 4), Str(s, first + 5), Str(s, first + 6), Str(s, first + 7)};
  }

  // GnuCash's owner type numbers, as the XML books name them.
  static std::string OwnerTypeName(std::int64_t type) {
    switch (type) {
      case 2: return "gncCustomer";
      case 3: return "gncJob";
      case 4: return "gncVendor";
      case 5: return "gncEmployee";
      default: return "";
    }
  }

  SqlBookTables& t_;
  BookSink& sink_;
  // Guids of the accounts under the template root, filled by ReadAccounts and only looked up
  // afterwards.
  std::unordered_set<std::string> template_accounts_;
};

}  // namespace

void ReadSqlBook(SqlBookTables& tables, BookSink& sink) { SqlBookReader(tables, sink).Read(); }

std::string SchemaVersions(SqlBookTables& tables) {
  if (!tables.HasTable("versions")) return "none (no versions table)";
  std::string gnucash, rest;
  tables.Select("SELECT table_name, table_version FROM versions ORDER BY " + tables.StorageOrder(""),
                [&](const SqlRow& s) {
                  // Rows are sorted into two lists by name prefix, each in storage order. The rows
                  // books 1, Gnucash 7, splits 5 give "Gnucash 7; books 1, splits 5"; the
                  // semicolon appears only when both lists hold something.
                  std::string& to = s.Text(0).starts_with("Gnucash") ? gnucash : rest;
                  to.append(to.empty() ? "" : ", ").append(s.Text(0)).append(" ").append(std::to_string(s.Int(1)));
                });
  return gnucash + (gnucash.empty() || rest.empty() ? "" : "; ") + rest;
}

}  // namespace halyard::gnucash
