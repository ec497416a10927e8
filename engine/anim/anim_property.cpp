/*
 * Keeps a name-to-accessor table that turns a curve's property string into typed find, get and set
 * functions. The table is built on first use with core transform and active entries, then the
 * render and UI ones; component enabled flags are added when first asked for. A lookup tries the
 * whole name before splitting off a channel, and returns pointers into the table as candidates to
 * be tried on an object.
 */
#include "engine/anim/anim_property.h"

#include <map>
#include <memory>

#include "engine/anim/anim_property_internal.h"
#include "engine/core/component.h"

namespace eng {

namespace {

// The transparent std::less<> lets find() take a string_view without building a std::string.
// Entries sit behind unique_ptr, so pointers handed out in AnimPropertyRef survive later
// insertions, but replacing an entry destroys the old one.
struct Table {
  std::map<std::string, std::unique_ptr<AnimProperty>, std::less<>> props;
  std::map<std::string, std::vector<std::string>, std::less<>> aliases;
};

void AddCoreProperties(Table& t);
void Put(Table& t, AnimProperty p);

Table& TheTable() {
  static Table* t = [] {
    auto* tab = new Table();
    AddCoreProperties(*tab);
    // The callbacks use tab directly because calling TheTable() here would re-enter the static's
    // own initialization.
    AddRenderAndUiAnimProperties([tab](AnimProperty p) { Put(*tab, std::move(p)); },
                                 [tab](std::string a, std::vector<std::string> targets) {
                                   tab->aliases[std::move(a)] = std::move(targets);
                                 });
    return tab;
  }();
  return *t;
}

void Put(Table& t, AnimProperty p) {
  // The name is copied first because p, and its name with it, is moved from in the next statement.
  std::string n = p.name;
  t.props[n] = std::make_unique<AnimProperty>(std::move(p));
}

Object* SelfObject(GameObject& g) { return &g; }

void AddCoreProperties(Table& t) {
  Put(t, {"position", AnimValueKind::Vec3, SelfObject,
          [](Object& o, AnimValue& v) {
            Vec3 p = static_cast<GameObject&>(o).transform().localPosition();
            v.v[0] = p.x; v.v[1] = p.y; v.v[2] = p.z;
          },
          [](Object& o, const AnimValue& v) {
            // The setter writes all three components, so a caller animating one channel must fill
            // the others first, for example through get.
            static_cast<GameObject&>(o).transform().SetLocalPosition({v.v[0], v.v[1], v.v[2]});
          }});
  Put(t, {"scale", AnimValueKind::Vec3, SelfObject,
          [](Object& o, AnimValue& v) {
            Vec3 s = static_cast<GameObject&>(o).transform().localScale();
            v.v[0] = s.x; v.v[1] = s.y; v.v[2] = s.z;
          },
          [](Object& o, const AnimValue& v) {
            static_cast<GameObject&>(o).transform().SetLocalScale({v.v[0], v.v[1], v.v[2]});
          }});
  Put(t, {"rotation", AnimValueKind::Float, SelfObject,
          [](Object& o, AnimValue& v) { v.v[0] = static_cast<GameObject&>(o).transform().localRotation(); },
          [](Object& o, const AnimValue& v) { static_cast<GameObject&>(o).transform().SetLocalRotation(v.v[0]); }});
  Put(t, {"active", AnimValueKind::Bool, SelfObject,
          [](Object& o, AnimValue& v) { v.v[0] = static_cast<GameObject&>(o).activeSelf() ? 1.0f : 0.0f; },
          [](Object& o, const AnimValue& v) {
            auto& g = static_cast<GameObject&>(o);
            bool on = v.v[0] != 0.0f;
            // SetActive is called only on a change, so a curve that holds one value does not
            // repeat the call at each write.
            if (g.activeSelf() != on) g.SetActive(on);
          }});
}

// "T.enabled" for any registered component class, made on first use.
const AnimProperty* EnabledPropertyFor(Table& t, std::string_view className) {
  const ClassInfo* cls = ClassRegistry::Get().Find(className);
  if (!cls) return nullptr;
  std::string name = cls->name + ".enabled";
  if (auto it = t.props.find(name); it != t.props.end()) return it->second.get();
  // The finder captures its own copy of the name since it outlives this call.
  std::string cn = cls->name;
  Put(t, {name, AnimValueKind::Bool,
          [cn](GameObject& g) -> Object* { return FindComponentByClassName(g, cn); },
          [](Object& o, AnimValue& v) { v.v[0] = static_cast<Component&>(o).enabled() ? 1.0f : 0.0f; },
          [](Object& o, const AnimValue& v) { static_cast<Component&>(o).SetEnabled(v.v[0] != 0.0f); }});
  return t.props[name].get();
}

// Colour and vector letters share slots, so "color.x" means the same as "color.r". Returns -1 for
// any other suffix.
int ChannelIndex(std::string_view s) {
  if (s == "x" || s == "r") return 0;
  if (s == "y" || s == "g") return 1;
  if (s == "z" || s == "b") return 2;
  if (s == "a") return 3;
  return -1;
}

// Whole-value lookup (no channel suffix): a table entry or an alias.
bool FindWhole(Table& t, std::string_view name, std::vector<const AnimProperty*>& out) {
  // Exact entries win over aliases, and the generated ".enabled" names come last. A true result
  // means out holds at least one candidate, which callers rely on when they use front().
  if (auto it = t.props.find(name); it != t.props.end()) {
    out = {it->second.get()};
    return true;
  }
  if (auto it = t.aliases.find(name); it != t.aliases.end()) {
    out.clear();
    // Targets missing from the table are skipped; the order of the rest is the binding priority.
    for (auto& target : it->second)
      if (auto p = t.props.find(target); p != t.props.end()) out.push_back(p->second.get());
    return !out.empty();
  }
  constexpr std::string_view kEnabled = ".enabled";
  // The size must be strictly greater so that a class name remains: "Image.enabled" gives "Image",
  // while ".enabled" alone is rejected.
  if (name.size() > kEnabled.size() && name.substr(name.size() - kEnabled.size()) == kEnabled) {
    if (const AnimProperty* p = EnabledPropertyFor(t, name.substr(0, name.size() - kEnabled.size()))) {
      out = {p};
      return true;
    }
  }
  return false;
}

}  // namespace

int AnimChannelCount(AnimValueKind kind) {
  switch (kind) {
    case AnimValueKind::Vec2: return 2;
    case AnimValueKind::Vec3: return 3;
    case AnimValueKind::Color: return 4;
    default: return 1;
  }
}

void AddAnimProperty(AnimProperty p) { Put(TheTable(), std::move(p)); }

void AddAnimPropertyAlias(std::string alias, std::vector<std::string> targets) {
  TheTable().aliases[std::move(alias)] = std::move(targets);
}

bool FindAnimProperty(std::string_view fullName, AnimPropertyRef& out, std::string& err) {
  Table& t = TheTable();
  out = {};
  if (FindWhole(t, fullName, out.candidates)) {
    // The first candidate decides the kind, so all targets of an alias need to share one.
    out.kind = out.candidates.front()->kind;
    return true;
  }
  // Splitting at the last dot keeps the class prefix: "SpriteRenderer.color.a" becomes
  // "SpriteRenderer.color" and channel 3.
  size_t dot = fullName.rfind('.');
  if (dot != std::string_view::npos) {
    int ch = ChannelIndex(fullName.substr(dot + 1));
    std::vector<const AnimProperty*> c;
    if (ch >= 0 && FindWhole(t, fullName.substr(0, dot), c)) {
      AnimValueKind k = c.front()->kind;
      // "position.a" fails since 3 >= 3. Bool and Text need their own test because they count one
      // channel, so "active.x" would otherwise pass.
      if (ch >= AnimChannelCount(k) || k == AnimValueKind::Bool || k == AnimValueKind::Text) {
        err = "property \"" + std::string(fullName.substr(0, dot)) + "\" has no channel \"" +
              std::string(fullName.substr(dot + 1)) + "\"";
        return false;
      }
      out.candidates = std::move(c);
      out.kind = AnimValueKind::Float;
      out.channel = ch;
      return true;
    }
  }
  err = "unknown property \"" + std::string(fullName) + "\"";
  return false;
}

// Compares the component's own class name exactly and returns the first match in component order.
Component* FindComponentByClassName(GameObject& obj, std::string_view className) {
  for (auto& c : obj.components())
    if (c->classInfo().name == className) return c.get();
  return nullptr;
}

}  // namespace eng
