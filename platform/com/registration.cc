/*
 * Writes a library's classes, ProgIDs, interfaces and type library into the registration store as
 * key paths, and turns those keys back into answers for activation. Both register calls run
 * Register inside one Registry::Update, so an entire library goes in as a single change to the
 * file; UnregisterServer removes it the same way. The lookups work on a fresh snapshot and take no
 * lock. Writers and readers share only the key layout, so a path changed on one side must change
 * on the other.
 */
#include "platform/com/registration.h"

#include "platform/com/registry.h"

namespace velcom {
namespace {

std::string Version(const TypeLibDesc& lib) { return std::to_string(lib.major) + "." + std::to_string(lib.minor); }
std::string ClassKey(const CLSID& clsid) { return "CLSID\\" + GuidToString(clsid); }
std::string TypeLibKey(const GUID& libid) { return "TypeLib\\" + GuidToString(libid); }
std::string InterfaceKey(const IID& iid) { return "Interface\\" + GuidToString(iid); }

enum class ServerKind { kInproc, kLocal };

HRESULT Register(const TypeLibDesc& lib, const std::string& path, ServerKind kind) {
  return Registry::Update([&](RegistryTree& tree) {
    // For major 1 and minor 3 this gives TypeLib\{libid}\1.3, so versions of one library can be
    // registered side by side.
    const std::string libkey = TypeLibKey(lib.libid) + "\\" + Version(lib);
    const std::string libid = GuidToString(lib.libid);
    tree[libkey][""] = lib.description ? lib.description : lib.name;
    tree[libkey + "\\0\\linux"][""] = path;
    tree[libkey + "\\FLAGS"][""] = "0";
    for (const CoClassDesc& c : lib.coclasses) {
      const std::string key = ClassKey(c.clsid);
      // Old subkeys must go first: a class that moves from in-process to local server would
      // otherwise keep its InprocServer32 key, and LookupClass would report both.
      DeleteKeyTree(tree, key);
      tree[key][""] = c.name;
      if (kind == ServerKind::kInproc) {
        tree[key + "\\InprocServer32"][""] = path;
        tree[key + "\\InprocServer32"]["ThreadingModel"] = "Apartment";
      } else {
        tree[key + "\\LocalServer32"][""] = path;
      }
      tree[key + "\\ProgID"][""] = c.progid;
      tree[key + "\\TypeLib"][""] = libid;
      tree[key + "\\Version"][""] = Version(lib);
      tree[c.progid][""] = c.name;
      tree[std::string(c.progid) + "\\CLSID"][""] = GuidToString(c.clsid);
    }
    for (const InterfaceDesc* i : lib.interfaces) {
      const std::string key = InterfaceKey(i->iid);
      tree[key][""] = i->name;
      tree[key + "\\ProxyStubClsid32"][""] = GuidToString(CLSID_AutomationMarshaler);
      tree[key + "\\TypeLib"][""] = libid;
      tree[key + "\\TypeLib"]["Version"] = Version(lib);
    }
  });
}

}  // namespace

HRESULT RegisterInprocServer(const TypeLibDesc& lib, const std::string& module_path) {
  return Register(lib, module_path, ServerKind::kInproc);
}

HRESULT RegisterLocalServer(const TypeLibDesc& lib, const std::string& exe_path) {
  return Register(lib, exe_path, ServerKind::kLocal);
}

HRESULT UnregisterServer(const TypeLibDesc& lib) {
  return Registry::Update([&](RegistryTree& tree) {
    for (const CoClassDesc& c : lib.coclasses) {
      DeleteKeyTree(tree, ClassKey(c.clsid));
      DeleteKeyTree(tree, c.progid);
    }
    for (const InterfaceDesc* i : lib.interfaces) DeleteKeyTree(tree, InterfaceKey(i->iid));
    DeleteKeyTree(tree, TypeLibKey(lib.libid) + "\\" + Version(lib));
    // The library's key goes too once no version of it is left.
    const std::string libkey = TypeLibKey(lib.libid);
    bool other_versions = false;
    for (const auto& [path, values] : tree) {
      // The version's own branch is gone by now, so a longer key that starts with libkey, such as
      // TypeLib\{libid}\1.4, belongs to another version. Neither side being less than the other is
      // how the case-insensitive order expresses equality.
      if (path.size() > libkey.size() && !CaseInsensitiveLess{}(path.substr(0, libkey.size()), libkey) &&
          !CaseInsensitiveLess{}(libkey, path.substr(0, libkey.size())))
        other_versions = true;
    }
    if (!other_versions) tree.erase(libkey);
  });
}

HRESULT LookupClass(const CLSID& clsid, ClassRegistration* out) {
  RegistryTree tree;
  if (HRESULT hr = Registry::Read(&tree); Failed(hr)) return hr;
  const std::string key = ClassKey(clsid);
  if (tree.find(key) == tree.end()) return REGDB_E_CLASSNOTREG;
  // Searches with find rather than operator[], and turns a missing key or value into an empty
  // string, so a class registered with one kind of server leaves the other path empty.
  auto value = [&](const std::string& k, const char* name = "") -> std::string {
    auto it = tree.find(k);
    if (it == tree.end()) return "";
    auto v = it->second.find(name);
    return v == it->second.end() ? "" : v->second;
  };
  out->inproc_path = value(key + "\\InprocServer32");
  out->threading_model = value(key + "\\InprocServer32", "ThreadingModel");
  out->local_server = value(key + "\\LocalServer32");
  out->progid = value(key + "\\ProgID");
  out->typelib = GuidFromString(value(key + "\\TypeLib"));
  out->typelib_version = value(key + "\\Version");
  return S_OK;
}

HRESULT ClsidFromProgId(std::string_view progid, CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  // Text in braces is parsed without reading the store, so success here does not mean that the
  // class is registered.
  if (!progid.empty() && progid.front() == '{') {
    auto g = GuidFromString(progid);
    if (!g) return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
  }
  RegistryTree tree;
  if (HRESULT hr = Registry::Read(&tree); Failed(hr)) return hr;
  const auto key = tree.find(std::string(progid) + "\\CLSID");
  if (key == tree.end() || !key->second.contains("")) return REGDB_E_CLASSNOTREG;
  auto g = GuidFromString(key->second.at(""));
  if (!g) return CO_E_CLASSSTRING;
  *clsid = *g;
  return S_OK;
}

std::optional<std::string> LookupTypeLibPath(const GUID& libid, std::string_view version) {
  return Registry::Value(TypeLibKey(libid) + "\\" + std::string(version) + "\\0\\linux");
}

}  // namespace velcom
