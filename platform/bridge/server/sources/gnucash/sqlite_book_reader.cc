#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/com/call_failure.h"
#include "platform/bridge/server/sources/gnucash/book_readers.h"
#include "platform/bridge/server/sources/gnucash/book_text.h"
#include "platform/bridge/server/sqlite.h"

namespace halyard::gnucash {
namespace {

// The SQLite file name as a read-only URI: the book is never written, and
// its journal is neither made nor rolled back.
std::string ReadOnlyUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?mode=ro";
}

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

std::string Str(const Statement& s, int column) { return std::string(s.Text(column)); }

// The kvp slots of every object, flattened: a frame's slots hang off the
// frame's own guid (guid_val) and carry their full path as name.
class SlotTable {
 public:
  explicit SlotTable(sqlite3* db) {
    Statement s(db,
                "SELECT obj_guid, name, slot_type, int64_val, string_val, double_val, timespec_val, guid_val, "
                "numeric_val_num, numeric_val_denom, gdate_val FROM slots");
    while (s.Step()) {
      Row row{Str(s, 1), static_cast<int>(s.Int(2)), ""};
      switch (row.type) {
        case 1: row.value = std::to_string(s.Int(3)); break;
        case 2: row.value = std::to_string(s.Real(5)); break;
        case 3: row.value = std::to_string(s.Int(8)) + "/" + std::to_string(s.Int(9)); break;
        case 4: row.value = Str(s, 4); break;
        case 5: case 9: row.value = Str(s, 7); break;
        case 6: row.value = Str(s, 6); break;
        case 10: row.value = Str(s, 10); break;
        default: break;
      }
      rows_[Str(s, 0)].push_back(std::move(row));
    }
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
  void Collect(const std::string& guid, Slots& out, int depth) const {
    const auto it = rows_.find(guid);
    if (it == rows_.end() || depth > 32) return;
    for (const Row& r : it->second) {
      if (r.type == 9) Collect(r.value, out, depth + 1);
      else out[r.name] = r.value;
    }
  }
  std::unordered_map<std::string, std::vector<Row>> rows_;
};

class SqliteBookReader {
 public:
  SqliteBookReader(const std::string& path, BookSink& sink) : path_(path), sink_(sink) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(ReadOnlyUri(path).c_str(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) Fail(raw ? sqlite3_errmsg(raw) : "out of memory");
    sqlite3_busy_timeout(raw, 10000);
    // What the book's schema defines runs nothing that could write.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  }

  void Read() {
    try {
      // One read transaction: a book GnuCash saves meanwhile is seen whole,
      // and the shared lock goes with the transaction's end.
      Exec("BEGIN");
      ReadAll();
      Exec("COMMIT");
    } catch (const SqliteError& e) {
      Fail(e.what());
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw velcom::CallFailure(velcom::E_FAIL, "The GnuCash book " + path_ + " cannot be read: " + why);
  }
  void Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string why = message ? message : "SQLite error";
      sqlite3_free(message);
      throw SqliteError(why);
    }
  }
  bool HasTable(const char* name) {
    Statement s(db_.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    s.Bind(1, std::string_view(name));
    return s.Step();
  }

  void ReadAll() {
    for (const char* table : {"books", "accounts", "transactions", "splits", "commodities", "slots"}) {
      if (!HasTable(table)) Fail(std::string("it has no table ") + table + ", so it is no GnuCash book");
    }
    const SlotTable slots(db_.get());
    BookInfo book;
    {
      Statement s(db_.get(), "SELECT guid, root_account_guid, root_template_guid FROM books LIMIT 1");
      if (!s.Step()) Fail("it holds no book");
      book = {Str(s, 0), Str(s, 1), Str(s, 2), slots.Of(Str(s, 0))};
    }
    {
      Statement s(db_.get(), "SELECT namespace, mnemonic, fullname, fraction FROM commodities");
      while (s.Step()) sink_.OnCommodity({Str(s, 0), Str(s, 1), Str(s, 2), s.Int(3)});
    }
    ReadAccounts(book.template_root);
    if (HasTable("lots")) {
      Statement s(db_.get(), "SELECT guid, account_guid FROM lots");
      while (s.Step()) sink_.OnLot({Str(s, 0), Str(s, 1), slots.Of(Str(s, 0))});
    }
    ReadTransactions(slots);
    if (HasTable("billterms")) {
      Statement s(db_.get(), "SELECT guid, name, description, duedays, discountdays, discount_num, discount_denom "
                             "FROM billterms");
      while (s.Step()) {
        BillTerm t{Str(s, 0), Str(s, 1), Str(s, 2), {}, {}, {}};
        if (!s.IsNull(3)) t.due_days = s.Int(3);
        if (!s.IsNull(4)) t.discount_days = s.Int(4);
        if (!s.IsNull(5) && s.Int(6) != 0) t.discount = static_cast<double>(s.Int(5)) / static_cast<double>(s.Int(6));
        sink_.OnBillTerm(std::move(t));
      }
    }
    ReadOwners();
    if (HasTable("jobs")) {
      Statement s(db_.get(), "SELECT guid, id, name, owner_type, owner_guid FROM jobs");
      while (s.Step()) sink_.OnJob({Str(s, 0), Str(s, 1), Str(s, 2), OwnerTypeName(s.Int(3)), Str(s, 4)});
    }
    if (HasTable("invoices")) {
      Statement s(db_.get(), "SELECT guid, id, owner_type, owner_guid, terms, post_txn, post_lot, date_posted "
                             "FROM invoices");
      while (s.Step()) {
        Invoice i{Str(s, 0), Str(s, 1), OwnerTypeName(s.Int(2)), Str(s, 3), Str(s, 4), Str(s, 5), Str(s, 6), {}};
        if (!s.IsNull(7)) i.posted = ParseInstant(s.Text(7));
        sink_.OnInvoice(std::move(i));
      }
    }
    sink_.OnBook(std::move(book));
  }

  // The accounts of the chart; the template accounts of scheduled
  // transactions (under the template root) are left out, and so are the
  // transactions that use them.
  void ReadAccounts(const std::string& template_root) {
    Statement s(db_.get(),
                "SELECT a.guid, a.name, a.account_type, COALESCE(c.namespace || '::' || c.mnemonic, ''), "
                "a.parent_guid, a.code, a.description, a.hidden, a.placeholder FROM accounts a LEFT JOIN "
                "commodities c ON c.guid = a.commodity_guid");
    std::vector<Account> accounts;
    std::unordered_map<std::string, std::string> parents;
    while (s.Step()) {
      Account a{Str(s, 0), Str(s, 1), Str(s, 2), Str(s, 3), Str(s, 4), Str(s, 5), Str(s, 6), s.Int(7) != 0,
                s.Int(8) != 0};
      parents[a.guid] = a.parent;
      accounts.push_back(std::move(a));
    }
    for (Account& a : accounts) {
      std::string at = a.guid;
      bool in_template = false;
      for (std::size_t hops = 0; !at.empty() && hops <= accounts.size(); ++hops) {
        if (at == template_root) {
          in_template = true;
          break;
        }
        const auto it = parents.find(at);
        at = it == parents.end() ? std::string() : it->second;
      }
      if (in_template) template_accounts_.insert(a.guid);
      else sink_.OnAccount(std::move(a));
    }
  }

  void ReadTransactions(const SlotTable& slots) {
    std::unordered_map<std::string, std::size_t> index;
    std::vector<Transaction> transactions;
    {
      Statement s(db_.get(),
                  "SELECT t.guid, COALESCE(c.namespace || '::' || c.mnemonic, ''), t.num, t.post_date, t.enter_date, "
                  "t.description FROM transactions t LEFT JOIN commodities c ON c.guid = t.currency_guid "
                  "ORDER BY t.rowid");
      while (s.Step()) {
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
      }
    }
    std::vector<bool> is_template(transactions.size(), false);
    Statement s(db_.get(),
                "SELECT tx_guid, guid, account_guid, memo, action, reconcile_state, value_num, value_denom, "
                "quantity_num, quantity_denom, lot_guid FROM splits ORDER BY rowid");
    while (s.Step()) {
      const auto it = index.find(Str(s, 0));
      if (it == index.end()) continue;
      Split split{Str(s, 1), Str(s, 2), Str(s, 3), Str(s, 4), s.Text(5).empty() ? 'n' : s.Text(5)[0],
                  {s.Int(6), s.Int(7)}, {s.Int(8), s.Int(9)}, Str(s, 10)};
      if (template_accounts_.count(split.account)) is_template[it->second] = true;
      transactions[it->second].splits.push_back(std::move(split));
    }
    for (std::size_t i = 0; i < transactions.size(); ++i) {
      if (!is_template[i]) sink_.OnTransaction(std::move(transactions[i]));
    }
  }

  void ReadOwners() {
    if (HasTable("customers")) {
      Statement s(db_.get(),
                  "SELECT guid, id, name, notes, active, addr_name, addr_addr1, addr_addr2, addr_addr3, addr_addr4, "
                  "addr_phone, addr_fax, addr_email, shipaddr_name, shipaddr_addr1, shipaddr_addr2, shipaddr_addr3, "
                  "shipaddr_addr4, shipaddr_phone, shipaddr_fax, shipaddr_email, terms FROM customers");
      while (s.Step()) {
        Owner o{Owner::Kind::kCustomer, Str(s, 0), Str(s, 1), Str(s, 2), Str(s, 3), s.Int(4) != 0,
                AddressAt(s, 5), AddressAt(s, 13), Str(s, 21)};
        sink_.OnOwner(std::move(o));
      }
    }
    if (HasTable("vendors")) {
      Statement s(db_.get(),
                  "SELECT guid, id, name, notes, active, addr_name, addr_addr1, addr_addr2, addr_addr3, addr_addr4, "
                  "addr_phone, addr_fax, addr_email, terms FROM vendors");
      while (s.Step())
        sink_.OnOwner({Owner::Kind::kVendor, Str(s, 0), Str(s, 1), Str(s, 2), Str(s, 3), s.Int(4) != 0,
                       AddressAt(s, 5), {}, Str(s, 13)});
    }
    if (HasTable("employees")) {
      Statement s(db_.get(),
                  "SELECT guid, id, username, '', active, addr_name, addr_addr1, addr_addr2, addr_addr3, addr_addr4, "
                  "addr_phone, addr_fax, addr_email FROM employees");
      while (s.Step())
        sink_.OnOwner({Owner::Kind::kEmployee, Str(s, 0), Str(s, 1), Str(s, 2), Str(s, 3), s.Int(4) != 0,
                       AddressAt(s, 5), {}, ""});
    }
  }

  static Address AddressAt(const Statement& s, int first) {
    return {Str(s, first), Str(s, first + 1), Str(s, first + 2), Str(s, first + 3),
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

  const std::string& path_;
  BookSink& sink_;
  std::unique_ptr<sqlite3, CloseDb> db_;
  std::unordered_set<std::string> template_accounts_;
};

}  // namespace

void ReadSqliteBook(const std::string& path, BookSink& sink) { SqliteBookReader(path, sink).Read(); }

}  // namespace halyard::gnucash
