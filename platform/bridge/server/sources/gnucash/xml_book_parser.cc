/*
 * Turns the XML of a GnuCash book into records for a sink while expat is still reading it. Feed
 * passes bytes to expat, whose callbacks drive Start, the text handler and End in State. Start
 * tracks the depth and the path below the innermost open object, End gives an element's text to
 * Leaf or to a slot map, and CloseEntity moves the finished record to the sink. A handler that
 * refuses the book stores its reason and stops expat; Fail turns that, or expat's own error, into
 * an exception. Finish has to follow the last Feed, since a document that ends early shows only
 * there.
 */
#include "platform/bridge/server/sources/gnucash/xml_book_parser.h"

#include <cstring>

#include "platform/bridge/server/sources/gnucash/book_text.h"
#include "platform/com/call_failure.h"

namespace halyard::gnucash {
namespace {

// kNone stands both for an element that opens no record and for the state outside every record.
enum class Object { kNone, kBook, kCommodity, kAccount, kLot, kTransaction, kOwner, kJob, kInvoice, kBillTerm };

struct ObjectName {
  std::string_view element;
  Object object;
};
// Names are compared with their prefix, because the parser is created without namespace
// processing. Three elements share kOwner, and OpenEntity tells them apart by the element name.
constexpr ObjectName kObjects[] = {
    {"gnc:book", Object::kBook},
    {"gnc:commodity", Object::kCommodity},
    {"gnc:account", Object::kAccount},
    {"gnc:lot", Object::kLot},
    {"gnc:transaction", Object::kTransaction},
    {"gnc:GncCustomer", Object::kOwner},
    {"gnc:GncVendor", Object::kOwner},
    {"gnc:GncEmployee", Object::kOwner},
    {"gnc:GncJob", Object::kJob},
    {"gnc:GncInvoice", Object::kInvoice},
    {"gnc:GncBillTerm", Object::kBillTerm},
};

Object ObjectOf(std::string_view element) {
  for (const ObjectName& o : kObjects) {
    if (o.element == element) return o.object;
  }
  return Object::kNone;
}

bool IsTrue(std::string_view text) { return text == "true" || text == "1" || text == "TRUE"; }

std::string CommodityKey(const std::string& space, const std::string& id) { return space + "::" + id; }

// A date that cannot be read becomes 0 instead of stopping the import.
Instant InstantOr0(std::string_view text) { return ParseInstant(text).value_or(0); }

// The part of `path` after `prefix` + "/", or nullopt.
std::optional<std::string_view> Under(std::string_view path, std::string_view prefix) {
  // The size test comes first so that path[prefix.size()] is in range. Under
  // "trn:splits/trn:split", the path "trn:splits/trn:split/split:id" gives "split:id", while the
  // prefix alone gives nullopt.
  if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix || path[prefix.size()] != '/')
    return std::nullopt;
  return path.substr(prefix.size() + 1);
}

// The billing and shipping addresses share these field names, so the caller picks the Address.
// Other fields are dropped.
void SetAddressField(Address& a, std::string_view field, std::string text) {
  if (field == "addr:name")
    a.name = std::move(text);
  else if (field == "addr:addr1")
    a.line1 = std::move(text);
  else if (field == "addr:addr2")
    a.line2 = std::move(text);
  else if (field == "addr:addr3")
    a.line3 = std::move(text);
  else if (field == "addr:addr4")
    a.line4 = std::move(text);
  else if (field == "addr:phone")
    a.phone = std::move(text);
  else if (field == "addr:fax")
    a.fax = std::move(text);
  else if (field == "addr:email")
    a.email = std::move(text);
}

}  // namespace

struct XmlBookParser::State {
  explicit State(BookSink& s) : sink(s) {}

  BookSink& sink;
  std::string error;  // why a handler stopped the parser
  int depth = 0;
  int template_depth = 0;  // the depth of <gnc:template-transactions>, 0 outside

  // One entry per open record, innermost last. `depth` lets End recognise the closing tag, and
  // `outer_path` is the path to restore then, such as "act:lots" around a lot.
  struct OpenObject {
    Object object;
    int depth;
    std::string outer_path;
  };
  std::vector<OpenObject> objects;
  std::vector<std::size_t> path_lengths;  // per open element below the innermost object
  std::string path;                       // of those elements, joined with "/"
  std::string text;

  // The depth of the open ":slots" element, 0 outside one. While it is set, closing elements feed
  // the slot state below and not Leaf.
  int slots_depth = 0;
  // Points into one of the records below, or is null for slots that are walked through but not
  // kept, such as those of a split.
  Slots* slot_target = nullptr;
  // One key per open <slot>, outermost first, so nested frames give a joined key.
  std::vector<std::string> slot_keys;
  std::vector<bool> slot_is_frame;
  // Text of the last element closed inside a slot:value, for values that wrap their text in a
  // further element.
  std::string slot_leaf;

  // One record of each kind is enough: AcceptsChild lets no record open inside another of its own
  // kind. An account and its lot can be open together, and they use separate members.
  BookInfo book;
  Commodity commodity;
  Account account;
  Lot lot;
  Transaction transaction;
  Split split;
  Owner owner;
  Job job;
  Invoice invoice;
  BillTerm term;
  Slots account_slots;  // read into the account's flags when it closes

  Object Current() const { return objects.empty() ? Object::kNone : objects.back().object; }

  // Keeps the first reason, since expat may still make a callback after it is told to stop.
  // XML_FALSE makes the stop final, so the running XML_Parse returns an error and Fail reports the
  // reason.
  void Stop(XML_Parser parser, std::string why) {
    if (error.empty()) error = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }

  // Runs for each opening tag. It either opens a record, which starts a new path, or extends the
  // current path by one element.
  void Start(XML_Parser parser, const char* name, const char** attributes) {
    // Depth is counted before any early return, because End takes one off for each closing tag.
    // With kMaxDepth at 128, the 129th level is refused.
    if (++depth > kMaxDepth) return Stop(parser, "it nests elements more than " + std::to_string(kMaxDepth) + " deep");
    // Drops text that stood before this tag, so that whitespace between children does not end up
    // in a child's value.
    text.clear();
    const std::string_view element(name);
    if (depth == 1) {
      if (element != "gnc-v2") return Stop(parser, "its root element is <" + std::string(element) + ">, not <gnc-v2>");
      return;
    }
    // Nothing below the template element is read; otherwise its accounts and transactions would
    // reach the sink as real ones.
    if (template_depth) return;
    if (element == "gnc:template-transactions") {
      template_depth = depth;
      return;
    }
    const Object object = ObjectOf(element);
    // A record's element in a place that does not accept it falls through and is tracked as an
    // ordinary path element.
    if (object != Object::kNone && AcceptsChild(object)) return OpenEntity(object, element);
    // Stores the length before the separator and name are added, so End can cut both off with one
    // resize. For "trn:splits" followed by "trn:split", 10 is stored.
    path_lengths.push_back(path.size());
    if (!path.empty()) path.push_back('/');
    path.append(element);
    // Only the outermost ":slots" element sets the depth and target. The size test demands a
    // prefix before the suffix and keeps the subtraction from wrapping around.
    if (slots_depth == 0 && element.size() > 6 && element.substr(element.size() - 6) == ":slots") {
      slots_depth = depth;
      slot_target = SlotsOfCurrent();
    } else if (slots_depth) {
      if (element == "slot") {
        slot_keys.emplace_back();
      } else if (element == "slot:value") {
        bool frame = false;
        for (const char** a = attributes; a && a[0]; a += 2) {
          if (std::strcmp(a[0], "type") == 0) frame = std::strcmp(a[1], "frame") == 0;
        }
        // Pushed for each slot:value, frame or not, so that the pop in End stays in step.
        slot_is_frame.push_back(frame);
        slot_leaf.clear();
      }
    }
    // Needs the path already extended. It clears what the previous split left, so a field missing
    // here does not inherit a value.
    if (Current() == Object::kTransaction && path == "trn:splits/trn:split") split = Split{};
  }

  // Undoes Start for each closing tag. As depth is lowered first, depth + 1 below is the depth of
  // the element that is closing.
  void End(const char* name) {
    const std::string_view element(name);
    --depth;
    if (depth == 0 || template_depth) {
      if (template_depth == depth + 1) template_depth = 0;
      return;
    }
    // A record's closing tag is matched by depth, so an element of the same name nested in it as
    // ordinary content cannot close it early.
    if (!objects.empty() && objects.back().depth == depth + 1) return CloseEntity();
    if (path_lengths.empty()) return;  // an element of gnc-v2 itself (count data)
    if (slots_depth) {
      if (depth + 1 == slots_depth) {
        slots_depth = 0;
        slot_keys.clear();
        slot_is_frame.clear();
      } else if (element == "slot:key" && !slot_keys.empty()) {
        slot_keys.back() = text;
      } else if (element == "slot") {
        if (!slot_keys.empty()) slot_keys.pop_back();
      } else if (element == "slot:value") {
        const bool frame = !slot_is_frame.empty() && slot_is_frame.back();
        if (!slot_is_frame.empty()) slot_is_frame.pop_back();
        // A frame stores nothing itself, as its inner slots have already done so under joined
        // keys. An inner slot "b" in a frame "a" is stored as "a/b", and a repeated key overwrites
        // the earlier value. The slot:key has to come before the slot:value for its key to count.
        if (!frame && slot_target) {
          std::string key;
          for (const std::string& k : slot_keys) key += (key.empty() ? "" : "/") + k;
          (*slot_target)[key] = slot_leaf.empty() ? text : slot_leaf;
        }
      } else {
        slot_leaf = text;
      }
    } else {
      Leaf();
    }
    // Has to run before the path is cut, while it still names the split. The split's fields were
    // filled by its children, which closed earlier.
    if (Current() == Object::kTransaction && path == "trn:splits/trn:split")
      transaction.splits.push_back(std::move(split));
    path.resize(path_lengths.back());
    path_lengths.pop_back();
    text.clear();
  }

  // Top-level objects stand in the book (or, in books without one, in the
  // document); lots stand in their account's <act:lots>.
  bool AcceptsChild(Object object) const {
    // The path is relative to the innermost record, so an empty path below means directly inside
    // the book, and "act:lots" means directly inside that list of the account.
    const Object current = Current();
    if (object == Object::kLot) return current == Object::kAccount && path == "act:lots";
    if (object == Object::kBook) return current == Object::kNone;
    return (current == Object::kBook || current == Object::kNone) && path.empty();
  }

  void OpenEntity(Object object, std::string_view element) {
    // The outer path is saved before it is cleared. The 0 pushed next belongs to the record's own
    // element, and CloseEntity pops it again.
    objects.push_back({object, depth, path});
    path_lengths.push_back(0);
    path.clear();
    // Each record starts from a fresh value, because the previous one was moved into the sink and
    // its fields can no longer be relied on.
    switch (object) {
      case Object::kBook: book = BookInfo{}; break;
      case Object::kCommodity: commodity = Commodity{}; break;
      case Object::kAccount:
        account = Account{};
        account_slots.clear();
        break;
      case Object::kLot: lot = Lot{}; break;
      case Object::kTransaction: transaction = Transaction{}; break;
      case Object::kOwner:
        owner = Owner{};
        owner.kind = element == "gnc:GncCustomer" ? Owner::Kind::kCustomer
                     : element == "gnc:GncVendor" ? Owner::Kind::kVendor
                                                  : Owner::Kind::kEmployee;
        break;
      case Object::kJob: job = Job{}; break;
      case Object::kInvoice: invoice = Invoice{}; break;
      case Object::kBillTerm: term = BillTerm{}; break;
      case Object::kNone: break;
    }
  }

  void CloseEntity() {
    // Moved out before the pop, which would destroy the saved path. Restoring that path lets the
    // enclosing record go on, for example with an account's next lot.
    const OpenObject closing = std::move(objects.back());
    objects.pop_back();
    path = closing.outer_path;
    path_lengths.pop_back();
    text.clear();
    switch (closing.object) {
      case Object::kBook: sink.OnBook(std::move(book)); break;
      case Object::kCommodity: sink.OnCommodity(std::move(commodity)); break;
      case Object::kAccount:
        // A slot that was never stored reads as an empty text and so as false.
        account.placeholder = IsTrue(account_slots["placeholder"]);
        account.hidden = IsTrue(account_slots["hidden"]);
        // The first parentless ROOT account that closes is taken as the root. The book closes
        // after the accounts inside it, so OnBook receives a BookInfo that already has it.
        if (account.type == "ROOT" && account.parent.empty() && book.root_account.empty())
          book.root_account = account.guid;
        sink.OnAccount(std::move(account));
        break;
      case Object::kLot: sink.OnLot(std::move(lot)); break;
      case Object::kTransaction: sink.OnTransaction(std::move(transaction)); break;
      case Object::kOwner: sink.OnOwner(std::move(owner)); break;
      case Object::kJob: sink.OnJob(std::move(job)); break;
      case Object::kInvoice: sink.OnInvoice(std::move(invoice)); break;
      case Object::kBillTerm: sink.OnBillTerm(std::move(term)); break;
      case Object::kNone: break;
    }
  }

  // Matches the full path, so only a record's own slots are kept. Start calls it after adding the
  // ":slots" element to the path.
  Slots* SlotsOfCurrent() {
    switch (Current()) {
      case Object::kBook: return path == "book:slots" ? &book.slots : nullptr;
      case Object::kAccount: return path == "act:slots" ? &account_slots : nullptr;
      case Object::kLot: return path == "lot:slots" ? &lot.slots : nullptr;
      case Object::kTransaction: return path == "trn:slots" ? &transaction.slots : nullptr;
      default: return nullptr;
    }
  }

  // Runs at the close of every element outside slots that is not a record, containers included; a
  // path that matches no branch drops its text.
  void Leaf() {
    std::string value = std::move(text);
    text.clear();
    switch (Current()) {
      case Object::kBook:
        if (path == "book:id") book.guid = std::move(value);
        break;
      case Object::kCommodity:
        // Only the numerator of the fraction is used, and one that cannot be read counts as 100.
        if (path == "cmdty:space")
          commodity.space = std::move(value);
        else if (path == "cmdty:id")
          commodity.id = std::move(value);
        else if (path == "cmdty:name")
          commodity.name = std::move(value);
        else if (path == "cmdty:fraction")
          commodity.fraction = ParseNumeric(value).value_or(Numeric{100, 1}).num;
        break;
      case Object::kAccount: AccountLeaf(std::move(value)); break;
      case Object::kLot:
        if (path == "lot:id") lot.guid = std::move(value);
        break;
      case Object::kTransaction: TransactionLeaf(std::move(value)); break;
      case Object::kOwner: OwnerLeaf(std::move(value)); break;
      case Object::kJob:
        if (path == "job:guid")
          job.guid = std::move(value);
        else if (path == "job:id")
          job.id = std::move(value);
        else if (path == "job:name")
          job.name = std::move(value);
        else if (path == "job:owner/owner:type")
          job.owner_type = std::move(value);
        else if (path == "job:owner/owner:id")
          job.owner = std::move(value);
        break;
      // The posting date keeps ParseInstant's own result, where a transaction's dates fall back to
      // 0.
      case Object::kInvoice:
        if (path == "invoice:guid")
          invoice.guid = std::move(value);
        else if (path == "invoice:id")
          invoice.id = std::move(value);
        else if (path == "invoice:owner/owner:type")
          invoice.owner_type = std::move(value);
        else if (path == "invoice:owner/owner:id")
          invoice.owner = std::move(value);
        else if (path == "invoice:terms")
          invoice.terms = std::move(value);
        else if (path == "invoice:posttxn")
          invoice.post_txn = std::move(value);
        else if (path == "invoice:postlot")
          invoice.post_lot = std::move(value);
        else if (path == "invoice:posted/ts:date")
          invoice.posted = ParseInstant(value);
        break;
      case Object::kBillTerm:
        if (path == "billterm:guid")
          term.guid = std::move(value);
        else if (path == "billterm:name")
          term.name = std::move(value);
        else if (path == "billterm:desc")
          term.description = std::move(value);
        else if (path == "billterm:days/bt-days:due-days")
          term.due_days = ParseNumeric(value).value_or(Numeric{}).num;
        else if (path == "billterm:days/bt-days:disc-days")
          term.discount_days = ParseNumeric(value).value_or(Numeric{}).num;
        else if (path == "billterm:days/bt-days:discount")
          term.discount = ParseNumeric(value).value_or(Numeric{}).ToDouble();
        break;
      case Object::kNone: break;
    }
  }

  // The commodity key is built in two steps: "CURRENCY" first gives "CURRENCY::", then "USD" makes
  // it "CURRENCY::USD". The space assigns and the id appends, so the space has to close first.
  void AccountLeaf(std::string value) {
    if (path == "act:name")
      account.name = std::move(value);
    else if (path == "act:id")
      account.guid = std::move(value);
    else if (path == "act:type")
      account.type = std::move(value);
    else if (path == "act:commodity/cmdty:space")
      account.commodity = CommodityKey(value, "");
    else if (path == "act:commodity/cmdty:id")
      account.commodity += value;
    else if (path == "act:code")
      account.code = std::move(value);
    else if (path == "act:description")
      account.description = std::move(value);
    else if (path == "act:parent")
      account.parent = std::move(value);
  }

  void TransactionLeaf(std::string value) {
    // Split fields are handled first and return, whether known or not. An empty reconciled state
    // becomes 'n', otherwise its first character is taken, and an amount that cannot be read
    // becomes a default Numeric.
    if (const auto field = Under(path, "trn:splits/trn:split")) {
      if (*field == "split:id")
        split.guid = std::move(value);
      else if (*field == "split:memo")
        split.memo = std::move(value);
      else if (*field == "split:action")
        split.action = std::move(value);
      else if (*field == "split:reconciled-state")
        split.reconcile = value.empty() ? 'n' : value[0];
      else if (*field == "split:value")
        split.value = ParseNumeric(value).value_or(Numeric{});
      else if (*field == "split:quantity")
        split.quantity = ParseNumeric(value).value_or(Numeric{});
      else if (*field == "split:account")
        split.account = std::move(value);
      else if (*field == "split:lot")
        split.lot = std::move(value);
      return;
    }
    if (path == "trn:id")
      transaction.guid = std::move(value);
    else if (path == "trn:currency/cmdty:space")
      transaction.currency = CommodityKey(value, "");
    else if (path == "trn:currency/cmdty:id")
      transaction.currency += value;
    else if (path == "trn:num")
      transaction.num = std::move(value);
    else if (path == "trn:date-posted/ts:date")
      transaction.posted = InstantOr0(value);
    else if (path == "trn:date-entered/ts:date")
      transaction.entered = InstantOr0(value);
    else if (path == "trn:description")
      transaction.description = std::move(value);
  }

  // Strips the kind's prefix so that one set of branches serves all three kinds:
  // "cust:addr/addr:name" becomes "addr/addr:name", and Under then leaves "addr:name". Both "name"
  // and "username" fill the owner's name.
  void OwnerLeaf(std::string value) {
    static constexpr std::string_view kPrefixes[] = {"cust:", "vendor:", "employee:"};
    std::string_view field = path;
    for (std::string_view prefix : kPrefixes) {
      if (field.substr(0, prefix.size()) == prefix) {
        field.remove_prefix(prefix.size());
        break;
      }
    }
    if (field == "guid")
      owner.guid = std::move(value);
    else if (field == "id")
      owner.id = std::move(value);
    else if (field == "name" || field == "username")
      owner.name = std::move(value);
    else if (field == "notes")
      owner.notes = std::move(value);
    else if (field == "active")
      owner.active = IsTrue(value);
    else if (field == "terms")
      owner.terms = std::move(value);
    else if (const auto a = Under(field, "addr"))
      SetAddressField(owner.address, *a, std::move(value));
    else if (const auto s = Under(field, "shipaddr"))
      SetAddressField(owner.ship_address, *s, std::move(value));
  }
};

XmlBookParser::XmlBookParser(BookSink& sink, std::string source)
    : state_(std::make_unique<State>(sink)), parser_(XML_ParserCreate("UTF-8")), source_(std::move(source)) {
  // A throw here skips the destructor, which is fine as there is no parser to free.
  if (parser_ == nullptr) throw std::bad_alloc();
  // The callbacks get this object back through `data`. Its address has to stay the same while the
  // parser lives, and the deleted copy operations see to that.
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(
      parser_,
      [](void* data, const char* name, const char** attributes) {
        auto* self = static_cast<XmlBookParser*>(data);
        self->state_->Start(self->parser_, name, attributes);
      },
      [](void* data, const char* name) {
        auto* self = static_cast<XmlBookParser*>(data);
        self->state_->End(name);
      });
  // Expat may deliver one text in several pieces, so they are appended until the next tag clears
  // them. The limit is tested before appending, on the sum of the pieces, and 16u << 20 is
  // reported as 16 MiB.
  XML_SetCharacterDataHandler(parser_, [](void* data, const char* s, int length) {
    auto* self = static_cast<XmlBookParser*>(data);
    State& state = *self->state_;
    // Text in the templates or directly in the root is not collected, so it does not count towards
    // the limit either.
    if (state.template_depth || state.depth < 2) return;
    if (state.text.size() + static_cast<std::size_t>(length) > kMaxText)
      return state.Stop(self->parser_, "it holds a text of more than " + std::to_string(kMaxText >> 20) + " MiB");
    state.text.append(s, static_cast<std::size_t>(length));
  });
  // A book declares no entities: one that does is refused before any is
  // expanded.
  XML_SetEntityDeclHandler(parser_, [](void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                       const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* self = static_cast<XmlBookParser*>(data);
    self->state_->Stop(self->parser_, "it declares entities, which no GnuCash book does");
  });
  // Expat then reads no external DTD subset and no external parameter entities.
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlBookParser::~XmlBookParser() { XML_ParserFree(parser_); }

// Called only after XML_Parse has failed. A reason left by Stop wins over expat's error, which
// would merely say that parsing was aborted.
void XmlBookParser::Fail() {
  std::string why = state_->error;
  if (why.empty())
    why = std::string("it is not well-formed XML (") + XML_ErrorString(XML_GetErrorCode(parser_)) + " at line " +
          std::to_string(XML_GetCurrentLineNumber(parser_)) + ")";
  throw velcom::CallFailure(velcom::E_FAIL, "The GnuCash book " + source_ + " cannot be read: " + why);
}

void XmlBookParser::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    // XML_Parse takes its length as an int, so larger input is cut into pieces of at most 1 MiB;
    // expat keeps its state across the cuts, even inside a tag.
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (XML_Parse(parser_, bytes.data(), chunk, XML_FALSE) != XML_STATUS_OK) Fail();
    bytes.remove_prefix(static_cast<std::size_t>(chunk));
  }
}

void XmlBookParser::Finish() {
  // The empty final piece tells expat that the input is over, which is when unclosed elements or
  // an empty document are reported.
  if (XML_Parse(parser_, "", 0, XML_TRUE) != XML_STATUS_OK) Fail();
}

}  // namespace halyard::gnucash
