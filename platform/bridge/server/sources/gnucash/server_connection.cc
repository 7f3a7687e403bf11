/*
 * Opens and describes a libpq connection named by a URI, and turns libpq's failures into
 * CallFailure texts. The constructor parses the URI once to learn the password and which
 * parameters are set, then hands the whole URI to libpq to connect. Failures after that go through
 * Fail, which joins the place from Where with the reason from Scrubbed. Scrubbed needs uri_ and
 * password_, so both are set before the connection is tried.
 */
#include "platform/bridge/server/sources/gnucash/server_connection.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "platform/com/call_failure.h"

namespace halyard::gnucash {
namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

// The URI's parameters as libpq reads them; nullopt when it cannot.
std::optional<std::map<std::string, std::string>> Parsed(const std::string& uri, std::string* error = nullptr) {
  char* message = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &message);
  if (options == nullptr) {
    if (error) *error = message ? message : "out of memory";
    PQfreemem(message);
    return std::nullopt;
  }
  std::map<std::string, std::string> out;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    // Parameters the URI leaves out have a null value here, since PQconninfoParse fills in no
    // defaults. Empty ones are dropped too, so that count() on the map means a real value was
    // given.
    if (o->val != nullptr && *o->val != '\0') out[o->keyword] = o->val;
  }
  PQconninfoFree(options);
  return out;
}

std::string Decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape counts only with two hex digits after it: a%20b becomes a b, while the sign in
    // 100% is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The password part of the URI's user information, as written: found by
// hand, so that it can be taken out even of what libpq says of a URI it
// cannot read.
std::string_view RawPassword(std::string_view uri) {
  const std::size_t start = uri.find("://");
  if (start == std::string_view::npos) return {};
  std::string_view authority = uri.substr(start + 3);
  authority = authority.substr(0, authority.find_first_of("/?"));
  // The last @ ends the user information and the first colon in it ends the user name, so
  // u:p@q@host gives p@q even though the @ inside was not escaped.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return {};
  const std::string_view user_info = authority.substr(0, at);
  const std::size_t colon = user_info.find(':');
  return colon == std::string_view::npos ? std::string_view{} : user_info.substr(colon + 1);
}

void Replace(std::string& text, std::string_view what, std::string_view with) {
  // An empty text is found at every position, so the loop below would insert without end. Stepping
  // over the inserted text keeps it from being searched again.
  if (what.empty()) return;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
}

// Takes the place of libpq's default processor, which prints the server's notices to stderr.
void IgnoreNotice(void*, const char*) {}

}  // namespace

bool IsServerBookName(std::string_view name) {
  for (std::string_view scheme : kSchemes) {
    if (name.starts_with(scheme)) return true;
  }
  return false;
}

std::string ServerBookName(const std::string& uri) {
  auto parsed = Parsed(uri);
  if (!parsed) {
    // Not readable as a URI: what follows the user information, without parameters.
    std::string_view rest(uri);
    const std::size_t start = rest.find("://");
    rest = rest.substr(start == std::string_view::npos ? 0 : start + 3);
    const std::size_t end = rest.find_first_of("/?");
    const std::size_t at = rest.substr(0, end).rfind('@');
    if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    return "postgresql://" + std::string(rest.substr(0, rest.find('?')));
  }
  auto& options = *parsed;
  std::string host = options["host"].empty() ? options["hostaddr"] : options["host"];
  // An IPv6 address needs its brackets back, or its colons would run into the port: ::1 with port
  // 5433 becomes [::1]:5433. A comma means a list of hosts, which is left as written.
  if (host.find(':') != std::string::npos && host.find(',') == std::string::npos) host = "[" + host + "]";
  std::string name = "postgresql://" + host;
  if (!options["port"].empty()) name += ":" + options["port"];
  return name + "/" + options["dbname"];
}

ServerConnection::ServerConnection(const std::string& uri) : uri_(uri) {
  std::string error;
  auto parsed = Parsed(uri, &error);
  if (!parsed)
    throw velcom::CallFailure(velcom::E_FAIL,
                              "The PostgreSQL address " + ServerBookName(uri) + " cannot be read: " + Scrubbed(error));
  auto& options = *parsed;
  password_ = options["password"];
  // Parameters after "dbname" override the URI's, those before it give way.
  std::vector<const char*> keys, values;
  // The default goes in only when neither the URI nor the environment sets a timeout. The data()
  // pointer may be passed as a C string because the view covers a whole string literal.
  if (!options.count("connect_timeout") && std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
    keys.push_back("connect_timeout");
    values.push_back(kDefaultConnectTimeout.data());
  }
  keys.insert(keys.end(), {"fallback_application_name", "dbname", "client_encoding", nullptr});
  values.insert(values.end(), {"halyard", uri.c_str(), "UTF8", nullptr});
  // The last argument, 1, makes libpq expand the URI given as dbname. The two arrays run in
  // parallel and end at the null key, so an entry added to one needs its partner in the other.
  conn_.reset(PQconnectdbParams(keys.data(), values.data(), 1));
  if (!conn_) throw velcom::CallFailure(velcom::E_OUTOFMEMORY, "Out of memory connecting to a PostgreSQL server");
  PQsetNoticeProcessor(conn_.get(), IgnoreNotice, nullptr);
  // A failed attempt still yields a connection object, which holds the message and is closed by
  // conn_ when Fail throws out of the constructor.
  if (PQstatus(conn_.get()) != CONNECTION_OK) Fail(PQerrorMessage(conn_.get()));
}

std::string ServerConnection::Where() const {
  auto options = Parsed(uri_).value_or(std::map<std::string, std::string>{});
  auto value = [&](const char* of, const char* key) {
    // What the connection reports comes first, then what the URI says, then (default). This also
    // works while there is no connection yet.
    const char* v = of && *of ? of : nullptr;
    return v ? std::string(v) : options[key].empty() ? std::string("(default)") : options[key];
  };
  PGconn* c = conn_.get();
  return "host " + value(c ? PQhost(c) : nullptr, "host") + ", port " + value(c ? PQport(c) : nullptr, "port") +
         ", database " + value(c ? PQdb(c) : nullptr, "dbname");
}

void ServerConnection::Exec(const char* sql) const {
  UniqueResult r(PQexec(conn_.get(), sql));
  // PQexec can return no result at all, for instance when memory runs out; the message then has to
  // come from the connection. A statement that returns rows has another status and lands here as
  // well.
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
    Fail(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn_.get()));
}

std::string ServerConnection::Scrubbed(std::string_view text) const {
  std::string out(text);
  const std::string_view raw = RawPassword(uri_);
  // The password can turn up as written in the URI, percent-decoded, or as libpq parsed it, which
  // also covers one given as a parameter. This runs before the lines are joined, because changed
  // whitespace could keep a password from matching.
  for (const std::string& secret : {std::string(raw), Decoded(raw), password_}) Replace(out, secret, "********");
  // libpq's messages end in a newline and may run over several lines.
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  std::string line;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\n') {
      line += out[i] == '\t' ? ' ' : out[i];
      continue;
    }
    // A line break and the whitespace after it become one separator: a first line "refused" and an
    // indented second line "retry" give "refused; retry".
    line += "; ";
    while (i + 1 < out.size() && std::isspace(static_cast<unsigned char>(out[i + 1]))) ++i;
  }
  return line;
}

void ServerConnection::Fail(std::string_view why) const {
  throw velcom::CallFailure(
      velcom::E_FAIL, "The GnuCash book on the PostgreSQL server at " + Where() + " cannot be read: " + Scrubbed(why));
}

}  // namespace halyard::gnucash
