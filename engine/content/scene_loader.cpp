/*
 * Locates the assets folder and turns scene and template JSON into trees of GameObjects. A Builder
 * handles one file in two passes: BuildObject creates objects and components and queues the
 * component fields, then ApplyFields parses those values, so a field can name an object that comes
 * later in the file. A nested template is read and finished by a Builder of its own before it
 * joins the outer tree. An error normally fails the whole file with one log line, but a nested
 * template that fails is left out and the rest is kept.
 */
#include "engine/content/scene_loader.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/platform/asset_file.h"

#ifndef SLUSH_ASSETS_FALLBACK
#define SLUSH_ASSETS_FALLBACK "assets"
#endif

namespace eng {
namespace fs = std::filesystem;
using nlohmann::json;

// ---------------------------------------------------------------------------
// [SECTION] Assets root

namespace {
// Tries the working directory first, then each folder from the executable upwards. For
// /opt/game/bin/app it looks for assets/scenes in /opt/game/bin, /opt/game and /opt, stopping
// before the file system root. Where /proc/self/exe cannot be read, that walk is skipped.
std::string FindAssetsRoot() {
  std::error_code ec;
  if (fs::is_directory("assets/scenes", ec)) return "assets";
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
      if (fs::is_directory(p / "assets" / "scenes", ec)) return (p / "assets").string();
  }
  // Not checked for existence; a wrong fallback shows up later as files that cannot be read.
  return SLUSH_ASSETS_FALLBACK;
}
// The search runs once, on first use, and the result is kept. SetAssetsRoot overwrites this same
// string, so a reference obtained from AssetsRoot sees the new value.
std::string& RootStorage() {
  static std::string root = FindAssetsRoot();
  return root;
}
}  // namespace

const std::string& AssetsRoot() { return RootStorage(); }
void SetAssetsRoot(std::string root) { RootStorage() = std::move(root); }
std::string AssetPath(std::string_view relative) { return AssetsRoot() + "/" + std::string(relative); }

// ---------------------------------------------------------------------------
// [SECTION] Building

namespace {

bool ReadFile(const std::string& path, std::string& out) { return ReadAssetFile(path, out) == AssetRead::kOk; }

// A component field waiting for the second pass. The component belongs to the tree being built and
// the value points into the parsed document, so both must stay alive until ApplyFields has run.
struct PendingField {
  Component* component;
  const FieldInfo* field;
  const json* value;
  std::string objectPath;
};

class Builder : public FieldContext {
 public:
  Builder(std::string file, bool isTemplate) : file_(std::move(file)), template_(isTemplate) {}

  const std::string& FileName() const override { return file_; }

  // In a scene the first segment names a root; in a template the path starts below the template's
  // root, whose name is not part of it. "Panel/Button" is thus root Panel's child Button in a
  // scene, but in a template it is Button under the root's child Panel. An empty path gives the
  // root itself in a template and an error in a scene. Roots are set only after the first pass, so
  // paths resolve only in the second.
  GameObject* ResolvePath(std::string_view path, std::string& err) override {
    // The match must end at a segment border: with "Menu/Shop" left out, "Menu/Shop/Buy" is caught
    // but "Menu/Shopping" is not.
    for (const std::string& gone : leftOut_)
      if (path == gone || (path.size() > gone.size() && path.substr(0, gone.size()) == gone && path[gone.size()] == '/')) {
        namedLeftOut_ = true;
        err = "path \"" + std::string(path) + "\" names a template that was left out";
        return nullptr;
      }
    GameObject* cur = nullptr;
    size_t start = 0;
    if (template_) {
      cur = templateRoot_;
    } else {
      size_t slash = path.find('/');
      std::string_view first = path.substr(0, slash);
      int matches = 0;
      for (GameObject* r : roots_)
        if (r->name() == first) { cur = r; ++matches; }
      if (matches > 1) { err = "path \"" + std::string(path) + "\" is ambiguous: two roots are named \"" + std::string(first) + "\""; return nullptr; }
      if (!cur) { err = "path \"" + std::string(path) + "\" leads nowhere: no root \"" + std::string(first) + "\""; return nullptr; }
      if (slash == std::string_view::npos) return cur;
      start = slash + 1;
    }
    while (cur && start < path.size()) {
      size_t slash = path.find('/', start);
      std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
      GameObject* next = nullptr;
      int matches = 0;
      for (auto& ch : cur->children())
        if (ch->name() == part) { if (!next) next = ch.get(); ++matches; }
      // Siblings may share a name as long as no path goes through it; choosing one of them
      // silently would make the reference depend on child order.
      if (matches > 1) { err = "path \"" + std::string(path) + "\" is ambiguous: \"" + cur->Path() + "\" has two children named \"" + std::string(part) + "\""; return nullptr; }
      if (!next) { err = "path \"" + std::string(path) + "\" leads nowhere: \"" + cur->Path() + "\" has no child \"" + std::string(part) + "\""; return nullptr; }
      cur = next;
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    if (!cur) err = "path \"" + std::string(path) + "\" leads nowhere";
    return cur;
  }

  // Pass 1: objects and components with defaults.
  std::unique_ptr<GameObject> BuildObject(const json& j, const std::string& parentPath, int depth) {
    // The root has depth 0, so 65 levels fit and the 66th fails. This bounds the recursion within
    // one file.
    if (depth > 64) return Fail(parentPath, "", "objects nested too deeply");
    if (!j.is_object()) return Fail(parentPath, "", std::string("expected an object, found ") + fields_detail::JsonKind(j));
    std::unique_ptr<GameObject> obj;
    std::string name;
    if (auto it = j.find("name"); it != j.end()) {
      if (!it->is_string()) return Fail(parentPath, "name", "expected a string");
      name = it->get<std::string>();
    }
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    if (auto it = j.find("template"); it != j.end()) {
      if (!it->is_string()) return Fail(path, "template", "expected a template name");
      // The template comes back with its own fields already applied, its paths resolved against
      // its own root. The remaining keys of this object are then applied on top: they change its
      // transform and add further components and children.
      obj = BuildTemplate(it->get<std::string>());
      // BuildTemplate already wrote the one error line, naming the template
      // file and what is wrong in it; a second line would only repeat it.
      // One broken pop-up must not cost the whole scene: the object is left
      // out, and fields that name it (or anything under it) keep their
      // defaults, silently.
      if (!obj) {
        // Unnamed, the object would have had the template root's name: by
        // our templates' rule, the template's own.
        const std::string as = name.empty() ? it->get<std::string>() : name;
        leftOut_.push_back(parentPath.empty() ? as : parentPath + "/" + as);
        // Null would make the caller fail the whole file, so a placeholder with a reserved name is
        // returned instead. Whoever receives it must test LeftOut and drop it. The other keys
        // beside "template" are not examined in this case.
        return std::make_unique<GameObject>(kLeftOutName);
      }
      if (!name.empty()) obj->SetName(name);
      // Recomputed because an instance without a name of its own takes the one of the template's
      // root.
      path = parentPath.empty() ? obj->name() : parentPath + "/" + obj->name();
    } else {
      if (name.empty()) return Fail(parentPath.empty() ? "(root)" : parentPath + "/?", "name", "every object needs a name");
      obj = std::make_unique<GameObject>(name);
    }
    // The json type keeps its keys sorted, so they are handled alphabetically and not in file
    // order: active, children, components, position, rotation, scale.
    for (auto& [key, value] : j.items()) {
      std::string err;
      Transform& t = obj->transform();
      if (key == "name" || key == "template") continue;
      if (key == "active") {
        if (!value.is_boolean()) return Fail(path, key, "expected a bool");
        if (!value.get<bool>()) obj->SetActive(false);
      } else if (key == "position") {
        Vec3 v;
        if (!FieldTraits<Vec3>::Parse(value, v, *this, err)) return Fail(path, key, err);
        t.SetLocalPosition(v);
      } else if (key == "rotation") {
        float r = 0;
        if (!FieldTraits<float>::Parse(value, r, *this, err)) return Fail(path, key, err);
        t.SetLocalRotation(r);
      } else if (key == "scale") {
        // Starts at 1 so that a scale given as two numbers, such as [2, 3], leaves z at 1.
        float v[3] = {1, 1, 1};
        if (!fields_detail::ParseFloats(value, v, 2, 3, err)) return Fail(path, key, err);
        t.SetLocalScale({v[0], v[1], v[2]});
      } else if (key == "components") {
        if (!value.is_array()) return Fail(path, key, "expected a list of components");
        for (const json& cj : value)
          if (!AddComponent(*obj, cj, path)) return nullptr;
      } else if (key == "children") {
        if (!value.is_array()) return Fail(path, key, "expected a list of objects");
        for (const json& ch : value) {
          auto child = BuildObject(ch, path, depth + 1);
          // The failure is already logged further down. Returning null here frees the part of the
          // tree built so far, level by level.
          if (!child) return nullptr;
          if (LeftOut(*child)) continue;
          AdoptChild(*obj, std::move(child));
        }
      } else {
        return Fail(path, key, "unknown key");
      }
    }
    return obj;
  }

  // Creates the component with its defaults and checks that every key is a known field, but leaves
  // the values unparsed in pending_. Only "enabled" takes effect at once, since it can refer to no
  // other object.
  bool AddComponent(GameObject& obj, const json& cj, const std::string& path) {
    if (!cj.is_object()) return FailB(path, "components", "each component is an object with a \"type\"");
    auto t = cj.find("type");
    if (t == cj.end() || !t->is_string()) return FailB(path, "components", "a component without a \"type\"");
    const std::string type = t->get<std::string>();
    const ClassInfo* cls = ClassRegistry::Get().Find(type);
    if (!cls) return FailB(path, type, "unknown component \"" + type + "\"");
    if (!cls->factory) return FailB(path, type, "component \"" + type + "\" cannot be created from a file");
    Component* c = obj.AddComponent(*cls);
    if (!c) return FailB(path, type, "could not be created");
    for (auto& [key, value] : cj.items()) {
      if (key == "type") continue;
      if (key == "enabled") {
        if (!value.is_boolean()) return FailB(path, type + ".enabled", "expected a bool");
        c->SetEnabled(value.get<bool>());
        continue;
      }
      const FieldInfo* f = cls->FindField(key);
      if (!f) return FailB(path, type + "." + key, "unknown field of " + type);
      pending_.push_back({c, f, &value, path});
    }
    return true;
  }

  // Pass 2: field values, now that every object exists.
  bool ApplyFields() {
    // Passes this Builder as the context, through which a field's parser can reach ResolvePath.
    // Fields are applied in the order in which they were queued.
    for (auto& p : pending_) {
      std::string err;
      // Cleared for each field; left set by an earlier one, it would hide a genuine error in this
      // one.
      namedLeftOut_ = false;
      if (!p.field->parse(p.component, *p.value, *this, err)) {
        if (namedLeftOut_) continue;  // names a template left out (its line is written)
        return FailB(p.objectPath, p.component->classInfo().name + "." + p.field->name, err);
      }
    }
    pending_.clear();
    return true;
  }

  // The pointers do not own the objects, which stay with the caller and must outlive ApplyFields.
  void SetRoots(std::vector<GameObject*> roots) { roots_ = std::move(roots); }
  // The stand-in BuildObject returns for a template left out.
  static bool LeftOut(const GameObject& o) { return o.name() == kLeftOutName; }
  void SetTemplateRoot(GameObject* root) { templateRoot_ = root; }

  std::unique_ptr<GameObject> Fail(const std::string& objectPath, const std::string& field, const std::string& msg) {
    FailB(objectPath, field, msg);
    return nullptr;
  }
  // Returns false so that a caller can report and leave in one statement. A line reads: FILE:
  // object "Menu/Title", field "scale": MESSAGE. Only the first failure of a Builder is written.
  bool FailB(const std::string& objectPath, const std::string& field, const std::string& msg) {
    if (!failed_) {
      LOG_ERROR(file_ << ": object \"" << objectPath << "\"" << (field.empty() ? "" : ", field \"" + field + "\"")
                      << ": " << msg);
    }
    failed_ = true;
    return false;
  }

 private:
  static void AdoptChild(GameObject& parent, std::unique_ptr<GameObject> child) {
    parent.AdoptBuiltChild(std::move(child));
  }

  // Stands for an object left out (a template that failed); never adopted.
  static constexpr const char* kLeftOutName = "\x01left out";

  std::string file_;
  bool template_;
  bool failed_ = false;
  std::vector<std::string> leftOut_;  // paths of the objects left out
  bool namedLeftOut_ = false;         // the field being parsed named one of them
  std::vector<GameObject*> roots_;
  GameObject* templateRoot_ = nullptr;
  std::vector<PendingField> pending_;
};

// Uses the throwing parser because the exception's text tells where the error is. On failure it
// logs one line, and the callers give up without adding another.
bool ParseJson(const std::string& file, std::string_view text, json& out) {
  try {
    out = json::parse(text.begin(), text.end());
    return true;
  } catch (const json::exception& e) {
    // A syntax error's what() carries "at line L, column C"; a number too
    // large for a double (1e309) is an out_of_range error, not a parse_error.
    std::string what = e.what();
    auto pos = what.find("parse error");
    if (pos == std::string::npos) pos = what.find("] ") == std::string::npos ? 0 : what.find("] ") + 2;
    LOG_ERROR(file << ": not valid JSON: " << what.substr(pos));
    return false;
  }
}

}  // namespace

}  // namespace eng

namespace eng {

bool BuildSceneFromText(const std::string& fileName, std::string_view text,
                        std::vector<std::unique_ptr<GameObject>>& roots) {
  // Must live until ApplyFields is done, because the Builder's queued fields point into it.
  json j;
  if (!ParseJson(fileName, text, j)) return false;
  Builder b(fileName, false);
  if (!j.is_object()) return b.FailB("(file)", "", "expected a JSON object with \"objects\"");
  for (auto& [key, v] : j.items())
    if (key != "objects") return b.FailB("(file)", key, "unknown key");
  auto it = j.find("objects");
  if (it == j.end() || !it->is_array()) return b.FailB("(file)", "objects", "expected a list of objects");
  std::vector<std::unique_ptr<GameObject>> built;
  for (const json& oj : *it) {
    auto obj = b.BuildObject(oj, "", 0);
    // Leaving at once matters: the failed object is gone, while pending_ may still point at its
    // components, so ApplyFields must not run.
    if (!obj) return false;
    if (b.LeftOut(*obj)) continue;
    built.push_back(std::move(obj));
  }
  std::vector<GameObject*> raw;
  // These pointers remain valid when the owners are moved below, since moving a unique_ptr does
  // not move its object.
  for (auto& r : built) raw.push_back(r.get());
  b.SetRoots(raw);
  if (!b.ApplyFields()) return false;
  // Appended only once everything has succeeded, so a failed build leaves the caller's list as it
  // was.
  for (auto& r : built) roots.push_back(std::move(r));
  return true;
}

bool BuildScene(const std::string& sceneName, std::vector<std::unique_ptr<GameObject>>& roots) {
  if (sceneName.empty() || sceneName.find('/') != std::string::npos || sceneName.find("..") != std::string::npos) {
    LOG_ERROR("scene name \"" << sceneName << "\" is not a plain name");
    return false;
  }
  std::string path = AssetPath("scenes/" + sceneName + ".json");
  std::string text;
  if (!ReadFile(path, text)) {
    LOG_ERROR(path << ": scene \"" << sceneName << "\" does not exist or cannot be read");
    return false;
  }
  return BuildSceneFromText(path, text, roots);
}

std::unique_ptr<GameObject> BuildTemplateFromText(const std::string& fileName, std::string_view text) {
  json j;
  if (!ParseJson(fileName, text, j)) return nullptr;
  Builder b(fileName, true);
  if (!j.is_object() || !j.contains("object")) return b.Fail("(file)", "object", "expected {\"object\": {...}}");
  for (auto& [key, v] : j.items())
    if (key != "object") return b.Fail("(file)", key, "unknown key");
  auto obj = b.BuildObject(j["object"], "", 0);
  // Returning null lets an enclosing file leave this template out in its turn.
  if (!obj || b.LeftOut(*obj)) return nullptr;  // a template that is only another, broken one
  // Has to come before ApplyFields, as paths in a template resolve from this root.
  b.SetTemplateRoot(obj.get());
  if (!b.ApplyFields()) return nullptr;
  return obj;
}

std::unique_ptr<GameObject> BuildTemplate(const std::string& templateName) {
  // Unlike a scene name, a template name may contain a slash: "ui/Shop" reads
  // templates/ui/Shop.json.
  if (templateName.empty() || templateName.find("..") != std::string::npos) {
    LOG_ERROR("template name \"" << templateName << "\" is not a plain name");
    return nullptr;
  }
  std::string path = AssetPath("templates/" + templateName + ".json");
  std::string text;
  if (!ReadFile(path, text)) {
    LOG_ERROR(path << ": template \"" << templateName << "\" does not exist or cannot be read");
    return nullptr;
  }
  // Nothing is cached here, so each call parses the text anew and returns a separate tree.
  return BuildTemplateFromText(path, text);
}

// The tree is complete, fields included, before the engine receives it. Ownership passes to Place;
// the caller gets a plain pointer, or null when the template could not be built.
GameObject* InstantiateTemplate(const std::string& templateName, Transform* parent) {
  auto obj = BuildTemplate(templateName);
  if (!obj) return nullptr;
  return Engine::Get().Place(std::move(obj), parent, false);
}

void InstallSceneLoader(Engine& engine) {
  engine.SetSceneBuilder([](const std::string& name, std::vector<std::unique_ptr<GameObject>>& roots) {
    return BuildScene(name, roots);
  });
}

std::vector<std::string> ListScenes() {
  std::vector<std::string> out;
  // "menu.json" is listed as "menu". The size test skips a file called just ".json", which would
  // give an empty name.
  for (const std::string& file : ListAssetFiles(AssetPath("scenes")))
    if (file.size() > 5 && file.ends_with(".json")) out.push_back(file.substr(0, file.size() - 5));
  // Sorted so that the result does not depend on the order in which the files are listed.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace eng
