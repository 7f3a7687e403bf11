/*
 * Searches the static type library tables front to back and returns the first match, or null if
 * there is none. Results point into the caller's table and are valid only as long as it is. Both
 * name lookups share one template, so narrow and UTF-16 names follow the same matching rules.
 */
#include "platform/com/typelib.h"

namespace velcom {
namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

template <class CharView>
bool EqualsIgnoringCase(const char* declared, CharView name) {
  std::size_t i = 0;
  for (; declared[i] != 0; ++i) {
    if (i >= name.size() || Lower(static_cast<char16_t>(declared[i])) != Lower(static_cast<char16_t>(name[i])))
      return false;
  }
  // Rejects a name that merely starts with the declared one: "Add" against "Address" stops at i =
  // 3, not 7.
  return i == name.size();
}

template <class CharView>
const MemberDesc* FindByName(const InterfaceDesc& iface, CharView name) {
  for (const MemberDesc& m : iface.members) {
    // The null test must come first, since the comparison reads the declared name unchecked.
    if (!m.reserved && m.name != nullptr && EqualsIgnoringCase(m.name, name)) return &m;
  }
  return nullptr;
}

}  // namespace

bool NameEquals(const char* declared, std::u16string_view name) {
  return declared != nullptr && EqualsIgnoringCase(declared, name);
}

const MemberDesc* FindMember(const InterfaceDesc& iface, std::u16string_view name) { return FindByName(iface, name); }
const MemberDesc* FindMember(const InterfaceDesc& iface, std::string_view name) { return FindByName(iface, name); }

const MemberDesc* FindMemberById(const InterfaceDesc& iface, DISPID id) {
  for (const MemberDesc& m : iface.members) {
    // A reserved entry still has a value in dispid, so it is skipped before comparing.
    if (!m.reserved && m.dispid == id) return &m;
  }
  return nullptr;
}

const CoClassDesc* FindCoClass(const TypeLibDesc& lib, const CLSID& clsid) {
  for (const CoClassDesc& c : lib.coclasses) {
    if (c.clsid == clsid) return &c;
  }
  return nullptr;
}

const InterfaceDesc* FindInterface(const TypeLibDesc& lib, const IID& iid) {
  for (const InterfaceDesc* i : lib.interfaces) {
    if (i->iid == iid) return i;
  }
  return nullptr;
}

}  // namespace velcom
