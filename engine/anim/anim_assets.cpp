// Clip and controller files: parsing, checking, caching.
#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/anim/animation.h"
#include "engine/content/scene_loader.h"
#include "engine/core/log.h"
#include "engine/platform/asset_file.h"

namespace eng {

using nlohmann::json;

namespace {

// Turns animation clip and controller JSON into shared objects and remembers them by name in two
// maps that live as long as the process. The load functions look in their map first, then read the
// file, parse it and store the result, null included. Parsing a controller loads the clips its
// states name, so it fills the clip map on the way. The parsers stop at the first error, log one
// line and drop the half-built object. What they do return keeps the rules that playback needs:
// keys and events in time order, and states and parameters referred to by valid index.
std::map<std::string, AnimClipPtr, std::less<>>& ClipCache() {
  static auto* m = new std::map<std::string, AnimClipPtr, std::less<>>();
  return *m;
}
// Allocated on the first call and never deleted, so the map stays usable while other statics are
// destroyed at exit. std::less<> lets find() take a string_view without building a string.
std::map<std::string, AnimControllerPtr, std::less<>>& ControllerCache() {
  static auto* m = new std::map<std::string, AnimControllerPtr, std::less<>>();
  return *m;
}

// Every result other than kOk becomes false, so the loaders treat all read failures alike.
bool ReadText(const std::string& path, std::string& out) { return ReadAssetFile(path, out) == AssetRead::kOk; }

// Matches exact, case-sensitive names. On false, out keeps its old value.
bool ParseEase(const json& j, AnimEase& out) {
  if (!j.is_string()) return false;
  const std::string s = j.get<std::string>();
  if (s == "linear") out = AnimEase::Linear;
  else if (s == "constant") out = AnimEase::Constant;
  else if (s == "in") out = AnimEase::In;
  else if (s == "out") out = AnimEase::Out;
  else if (s == "inOut") out = AnimEase::InOut;
  else return false;
  return true;
}

// Parses one key value for a curve; sets the channels the value gives.
bool ParseKeyValue(const json& j, AnimCurve& c, AnimValue& v, int& channels, std::string& err) {
  // The kind comes from the resolved property, so c.prop must be filled in before any key is
  // parsed. On failure err holds the reason, and the caller adds the file, curve and key.
  switch (c.prop.kind) {
    case AnimValueKind::Float:
      if (!j.is_number()) { err = "expected a number"; return false; }
      v.v[0] = j.get<float>();
      channels = 1;
      return true;
    case AnimValueKind::Vec2:
    case AnimValueKind::Vec3: {
      // The upper limit depends on the kind: a Vec2 key has exactly two numbers, while a Vec3 key
      // may have two or three.
      int maxN = AnimChannelCount(c.prop.kind);
      if (!fields_detail::ParseFloats(j, v.v, 2, maxN, err)) return false;
      // Reports how many numbers this key really gave, not how many the property has: [1, 2] on a
      // Vec3 gives 2, and v[2] stays 0.
      channels = static_cast<int>(j.size());
      return true;
    }
    case AnimValueKind::Color: {
      Color col;
      if (!fields_detail::ParseColor(j, col, err)) return false;
      v.v[0] = col.r; v.v[1] = col.g; v.v[2] = col.b; v.v[3] = col.a;
      channels = 4;
      return true;
    }
    case AnimValueKind::Bool:
      if (j.is_boolean()) v.v[0] = j.get<bool>() ? 1.0f : 0.0f;
      else if (j.is_number_integer() && (j.get<int>() == 0 || j.get<int>() == 1)) v.v[0] = static_cast<float>(j.get<int>());
      else { err = "expected true or false"; return false; }
      channels = 1;
      return true;
    case AnimValueKind::Text:
      if (!j.is_string()) { err = "expected a name"; return false; }
      // Each string gets its own heap allocation, so the pointer kept in the key stays valid when
      // texts grows and when the whole curve is moved into the clip. Storing the strings directly
      // in the vector would break that.
      c.texts.push_back(std::make_unique<std::string>(j.get<std::string>()));
      v.text = c.texts.back().get();
      channels = 1;
      return true;
  }
  return false;
}

// The order of the tests matters: is_number() is also true for integers, so the integer test comes
// first. 3 becomes an int and 3.0 a float; null gives an empty value, while lists and objects are
// refused.
bool ParseArg(const json& j, Value& out) {
  if (j.is_boolean()) out = j.get<bool>();
  else if (j.is_number_integer()) out = j.get<int>();
  else if (j.is_number()) out = j.get<float>();
  else if (j.is_string()) out = j.get<std::string>();
  else if (j.is_null()) out = std::monostate{};
  else return false;
  return true;
}

std::string CurveLabel(size_t i, const json& cj) {
  std::string s = "curve " + std::to_string(i);
  if (cj.is_object()) {
    std::string path = cj.contains("path") && cj["path"].is_string() ? cj["path"].get<std::string>() : "";
    std::string prop = cj.contains("property") && cj["property"].is_string() ? cj["property"].get<std::string>() : "?";
    s += " (\"" + path + "\" " + prop + ")";
  }
  return s;
}

// Returns null so that a parser can log and leave in one statement. An empty where, used for
// errors about the whole file, also drops the colon after it.
AnimClipPtr FailClip(const std::string& file, const std::string& where, const std::string& why) {
  LOG_ERROR(file << ": " << where << (where.empty() ? "" : ": ") << why << "; clip not loaded");
  return nullptr;
}

// The controller counterpart of FailClip; it differs in its return type and in the closing words
// of the message.
AnimControllerPtr FailController(const std::string& file, const std::string& where, const std::string& why) {
  LOG_ERROR(file << ": " << where << (where.empty() ? "" : ": ") << why << "; controller not loaded");
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Curves

namespace {
float Ease(AnimEase e, float u) {
  switch (e) {
    case AnimEase::In: return u * u * u;
    case AnimEase::Out: { float v = 1.0f - u; return 1.0f - v * v * v; }
    case AnimEase::InOut:
      if (u < 0.5f) return 4.0f * u * u * u;
      else { float v = -2.0f * u + 2.0f; return 1.0f - v * v * v * 0.5f; }
    default: return u;
  }
}
}  // namespace

// Finds the keys a and b on either side of t and blends from a to b with the ease stored on b, the
// later key. With 10 at t = 1 and 20 at t = 3, t = 2 gives u = 0.5 and so 15 for linear; ease out
// turns u into 0.875 and gives 18.75.
AnimValue AnimCurve::Evaluate(float t) const {
  // A curve without keys yields zeros and a null text. The parser refuses such curves, but one
  // built in code can have no keys.
  if (keys.empty()) return {};
  if (t <= keys.front().t) return keys.front().value;
  if (t >= keys.back().t) return keys.back().value;
  // Finds the first key strictly later than t. With t strictly between the first and last key
  // times, that key exists and has one before it, so both dereferences below are valid. When
  // several inner keys share the time t, a becomes the last of them, which makes the value step
  // there.
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float x, const AnimKey& k) { return x < k.t; });
  const AnimKey& b = *it;
  const AnimKey& a = *(it - 1);
  const bool discrete = prop.kind == AnimValueKind::Bool || prop.kind == AnimValueKind::Text;
  // Holds the earlier value until the next key is reached. Bools and texts have no in-between
  // values, and the blend below would lose the text pointer. The time comparison also keeps the
  // division below from dividing by zero.
  if (discrete || b.ease == AnimEase::Constant || b.t <= a.t) return a.value;
  float u = Ease(b.ease, (t - a.t) / (b.t - a.t));
  AnimValue out;
  // Blends all four floats whatever the kind; the curve's mask records which of them count.
  for (int i = 0; i < 4; ++i) out.v[i] = a.value.v[i] + (b.value.v[i] - a.value.v[i]) * u;
  return out;
}

// ---------------------------------------------------------------------------
// [SECTION] Clips

AnimClipPtr ParseAnimClip(const std::string& file, std::string_view text, std::string_view name) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {  // syntax, or a number out of range (1e309)
    return FailClip(file, "", std::string("not valid JSON (") + e.what() + ")");
  }
  if (!j.is_object()) return FailClip(file, "", "expected an object");
  auto clip = std::make_shared<AnimClip>();
  clip->name = std::string(name);
  clip->fileName = file;
  bool lengthGiven = false;
  // Latest time seen on any key or event; it becomes the clip's length when the file gives none.
  float lastTime = 0.0f;
  for (auto& [key, value] : j.items()) {
    if (key == "length") {
      if (!value.is_number() || value.get<float>() < 0) return FailClip(file, "length", "expected seconds >= 0");
      clip->length = value.get<float>();
      lengthGiven = true;
    } else if (key == "loop") {
      if (!value.is_boolean()) return FailClip(file, "loop", "expected a bool");
      clip->loop = value.get<bool>();
    } else if (key == "curves") {
      if (!value.is_array()) return FailClip(file, "curves", "expected a list");
      for (size_t i = 0; i < value.size(); ++i) {
        const json& cj = value[i];
        const std::string label = CurveLabel(i, cj);
        if (!cj.is_object()) return FailClip(file, label, "expected an object");
        AnimCurve c;
        // This pass takes the path and property and only lets "keys" through. The keys have to
        // wait, because reading their values needs the property's kind, and "property" may be
        // visited after "keys".
        for (auto& [ck, cv] : cj.items()) {
          if (ck == "path") {
            if (!cv.is_string()) return FailClip(file, label, "\"path\" must be a string");
            c.path = cv.get<std::string>();
          } else if (ck == "property") {
            if (!cv.is_string()) return FailClip(file, label, "\"property\" must be a string");
            c.property = cv.get<std::string>();
          } else if (ck != "keys") {
            return FailClip(file, label, "unknown key \"" + ck + "\"");
          }
        }
        std::string err;
        if (c.property.empty()) return FailClip(file, label, "no \"property\"");
        // Fills c.prop with the kind and channel. A single channel such as position.y has kind
        // Float, so its keys are plain numbers rather than lists.
        if (!FindAnimProperty(c.property, c.prop, err)) return FailClip(file, label, err);
        auto kj = cj.find("keys");
        if (kj == cj.end() || !kj->is_array() || kj->empty()) return FailClip(file, label, "needs a list of keys");
        // Starts at the largest channel count and shrinks to the smallest count any key gives.
        int channels = 4;
        for (size_t k = 0; k < kj->size(); ++k) {
          const json& key1 = (*kj)[k];
          const std::string klabel = label + " key " + std::to_string(k);
          if (!key1.is_object() || !key1.contains("t") || !key1["t"].is_number() || !key1.contains("v"))
            return FailClip(file, klabel, "a key is { \"t\": seconds, \"v\": value }");
          AnimKey key;
          key.t = key1["t"].get<float>();
          if (key.t < 0) return FailClip(file, klabel, "time below 0");
          int n = 0;
          if (!ParseKeyValue(key1["v"], c, key.value, n, err)) return FailClip(file, klabel, err);
          // Only channels present in every key are written. Vec3 keys [1, 2, 3] and [4, 5] leave
          // 2, so the mask becomes (1 << 2) - 1 = 3, meaning x and y, and the 3 in the first key
          // goes unused. For a single-channel property the mask comes from the channel instead:
          // channel 1 gives 2.
          channels = std::min(channels, n);
          for (auto& [kk, kv] : key1.items()) {
            if (kk == "t" || kk == "v") continue;
            if (kk == "ease") {
              if (!ParseEase(kv, key.ease))
                return FailClip(file, klabel, "\"ease\" is one of linear, constant, in, out, inOut");
            } else {
              return FailClip(file, klabel, "unknown key \"" + kk + "\"");
            }
          }
          // Evaluate searches the keys by halving, so they must be in order. They are refused
          // rather than sorted. Equal times are allowed and make the value jump at that moment.
          if (!c.keys.empty() && key.t < c.keys.back().t) return FailClip(file, klabel, "keys must be in time order");
          lastTime = std::max(lastTime, key.t);
          c.keys.push_back(std::move(key));
        }
        // A vector curve with [x, y] keys writes x and y only.
        c.mask = c.prop.channel >= 0 ? static_cast<uint8_t>(1u << c.prop.channel)
                                     : static_cast<uint8_t>((1u << channels) - 1u);
        // Moving the curve leaves its text strings where they are on the heap, so the pointers in
        // its keys still hold.
        clip->curves.push_back(std::move(c));
      }
    } else if (key == "events") {
      if (!value.is_array()) return FailClip(file, "events", "expected a list");
      for (size_t i = 0; i < value.size(); ++i) {
        const json& ej = value[i];
        const std::string label = "event " + std::to_string(i);
        if (!ej.is_object() || !ej.contains("t") || !ej["t"].is_number() || !ej.contains("method") ||
            !ej["method"].is_string())
          return FailClip(file, label, "an event is { \"t\": seconds, \"method\": name, \"arg\"?: value }");
        AnimEvent e;
        e.t = ej["t"].get<float>();
        e.method = ej["method"].get<std::string>();
        // Stores the interned id beside the name, while the text stays available in method.
        e.methodId = Intern(e.method);
        if (e.t < 0) return FailClip(file, label, "time below 0");
        for (auto& [ek, ev] : ej.items()) {
          if (ek == "t" || ek == "method") continue;
          if (ek == "arg") {
            if (!ParseArg(ev, e.arg)) return FailClip(file, label, "\"arg\" is a bool, number or string");
          } else {
            return FailClip(file, label, "unknown key \"" + ek + "\"");
          }
        }
        lastTime = std::max(lastTime, e.t);
        clip->events.push_back(std::move(e));
      }
    } else {
      return FailClip(file, key, "unknown key");
    }
  }
  // With the last key at 1.5 and an event at 2, a clip without "length" lasts 2 seconds. A given
  // length may be shorter than the last key time.
  if (!lengthGiven) clip->length = lastTime;
  // Has to wait until all keys are read, because "length" may be visited after "events". An event
  // exactly at the end is accepted.
  for (auto& e : clip->events)
    if (e.t > clip->length) return FailClip(file, "events", "an event lies after the clip's length");
  // Events may stand in any order in the file. The stable sort keeps file order among events with
  // the same time.
  std::stable_sort(clip->events.begin(), clip->events.end(),
                   [](const AnimEvent& a, const AnimEvent& b) { return a.t < b.t; });
  return clip;
}

AnimClipPtr LoadAnimClip(std::string_view name) {
  auto& cache = ClipCache();
  // Tests for the entry, not the pointer: a stored null is a remembered failure and is returned
  // without reading the file again.
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  const std::string file = AssetPath("anim/" + std::string(name) + ".clip.json");
  std::string text;
  AnimClipPtr clip;
  if (!ReadText(file, text)) LOG_ERROR(file << ": animation clip \"" << name << "\" not found");
  else clip = ParseAnimClip(file, text, name);
  // Stores success and failure alike. A failed name stays null until AddAnimClip replaces it or
  // ClearAnimCache empties the map.
  cache[std::string(name)] = clip;
  return clip;
}

// Replaces any entry under that name, a remembered failure included. Controllers parsed earlier
// keep the clip pointer they already took.
void AddAnimClip(std::string name, AnimClipPtr clip) { ClipCache()[std::move(name)] = std::move(clip); }

// ---------------------------------------------------------------------------
// [SECTION] Controllers

int AnimController::FindState(std::string_view n) const {
  // Compares names one by one and returns the index, which is how transitions and defaultState
  // refer to states. The parser also uses it to detect duplicates.
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == n) return static_cast<int>(i);
  return -1;
}

// Works like FindState, for parameters; conditions store the index it returns.
int AnimController::FindParameter(std::string_view n) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == n) return static_cast<int>(i);
  return -1;
}

// Reads the sections in a fixed order, whatever their order in the file: parameters, states,
// defaultState, then transitions. Transitions turn state and parameter names into indices as they
// are read, so both lists must be complete by then.
AnimControllerPtr ParseAnimController(const std::string& file, std::string_view text, std::string_view name) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {  // syntax, or a number out of range (1e309)
    return FailController(file, "", std::string("not valid JSON (") + e.what() + ")");
  }
  if (!j.is_object()) return FailController(file, "", "expected an object");
  auto c = std::make_shared<AnimController>();
  c->name = std::string(name);
  c->fileName = file;
  for (auto& [key, value] : j.items())
    if (key != "parameters" && key != "states" && key != "transitions" && key != "defaultState")
      return FailController(file, key, "unknown key");

  if (auto it = j.find("parameters"); it != j.end()) {
    if (!it->is_array()) return FailController(file, "parameters", "expected a list");
    for (size_t i = 0; i < it->size(); ++i) {
      const json& pj = (*it)[i];
      const std::string label = "parameter " + std::to_string(i);
      if (!pj.is_object() || !pj.contains("name") || !pj["name"].is_string())
        return FailController(file, label, "a parameter is { \"name\", \"type\": \"bool\" | \"trigger\" }");
      AnimParameter p;
      p.name = pj["name"].get<std::string>();
      std::string type = pj.value("type", std::string("bool"));
      if (type == "trigger") p.isTrigger = true;
      else if (type != "bool") return FailController(file, label, "type \"" + type + "\" is not bool or trigger");
      if (pj.contains("default")) {
        if (!pj["default"].is_boolean()) return FailController(file, label, "\"default\" must be a bool");
        p.defaultValue = pj["default"].get<bool>();
      }
      // The new parameter is not in the list yet, so a hit means an earlier one has the same name.
      // Unique names make each index unambiguous.
      if (c->FindParameter(p.name) >= 0) return FailController(file, label, "\"" + p.name + "\" appears twice");
      c->parameters.push_back(std::move(p));
    }
  }

  // At least one state is required, since defaultState is index 0 unless the file names another.
  auto st = j.find("states");
  if (st == j.end() || !st->is_array() || st->empty())
    return FailController(file, "states", "needs a list of at least one state");
  for (size_t i = 0; i < st->size(); ++i) {
    const json& sj = (*st)[i];
    const std::string label = "state " + std::to_string(i);
    if (!sj.is_object() || !sj.contains("name") || !sj["name"].is_string())
      return FailController(file, label, "a state is { \"name\", \"clip\", \"loop\"?, \"speed\"? }");
    AnimState s;
    s.name = sj["name"].get<std::string>();
    if (c->FindState(s.name) >= 0) return FailController(file, label, "\"" + s.name + "\" appears twice");
    for (auto& [k, v] : sj.items()) {
      if (k == "name") continue;
      if (k == "clip") {
        if (!v.is_string()) return FailController(file, label, "\"clip\" must be a clip name");
        // A null clip is kept and does not fail the controller, so one broken clip leaves the
        // other states usable.
        s.clip = LoadAnimClip(v.get<std::string>());  // a broken clip logged its own line
      } else if (k == "loop") {
        // Only the type is checked here; the value is read after the loop, where the clip's own
        // setting is known as a fallback.
        if (!v.is_boolean()) return FailController(file, label, "\"loop\" must be a bool");
      } else if (k == "speed") {
        if (!v.is_number() || v.get<float>() < 0) return FailController(file, label, "\"speed\" must be >= 0");
        s.speed = v.get<float>();
      } else {
        return FailController(file, label, "unknown key \"" + k + "\"");
      }
    }
    // An explicit "loop" wins, even false on a looping clip. Without it the state follows its
    // clip, and a state with no clip does not loop.
    s.loop = sj.contains("loop") ? sj["loop"].get<bool>() : (s.clip && s.clip->loop);
    c->states.push_back(std::move(s));
  }
  if (auto it = j.find("defaultState"); it != j.end()) {
    if (!it->is_string() || c->FindState(it->get<std::string>()) < 0)
      return FailController(file, "defaultState", "names no state");
    c->defaultState = c->FindState(it->get<std::string>());
  }

  if (auto it = j.find("transitions"); it != j.end()) {
    if (!it->is_array()) return FailController(file, "transitions", "expected a list");
    for (size_t i = 0; i < it->size(); ++i) {
      const json& tj = (*it)[i];
      const std::string label = "transition " + std::to_string(i);
      if (!tj.is_object()) return FailController(file, label, "expected an object");
      AnimTransition t;
      for (auto& [k, v] : tj.items()) {
        if (k == "from") {
          if (!v.is_string()) return FailController(file, label, "\"from\" must be a state name or \"any\"");
          std::string from = v.get<std::string>();
          // -1 means both "any state" here and "not found" from FindState, so the next line tests
          // the name again to tell them apart. "any" is therefore reserved: a state with that name
          // cannot be singled out as a source.
          t.from = from == "any" ? -1 : c->FindState(from);
          if (from != "any" && t.from < 0) return FailController(file, label, "no state \"" + from + "\"");
        } else if (k == "to") {
          if (!v.is_string() || c->FindState(v.get<std::string>()) < 0)
            return FailController(file, label, "\"to\" names no state");
          t.to = c->FindState(v.get<std::string>());
        } else if (k == "exitTime") {
          if (!v.is_number() || v.get<float>() < 0) return FailController(file, label, "\"exitTime\" must be >= 0");
          // A separate flag, because an exitTime of 0 is a valid setting and must differ from
          // giving none.
          t.hasExitTime = true;
          t.exitTime = v.get<float>();
        } else if (k == "duration") {
          if (!v.is_number() || v.get<float>() < 0) return FailController(file, label, "\"duration\" must be >= 0");
          t.duration = v.get<float>();
        } else if (k == "canTransitionToSelf") {
          if (!v.is_boolean()) return FailController(file, label, "\"canTransitionToSelf\" must be a bool");
          t.canTransitionToSelf = v.get<bool>();
        } else if (k == "conditions") {
          if (!v.is_array()) return FailController(file, label, "\"conditions\" must be a list");
          for (const json& cj : v) {
            if (!cj.is_object() || !cj.contains("param") || !cj["param"].is_string())
              return FailController(file, label, "a condition is { \"param\": name, \"equals\"?: bool }");
            AnimCondition cond;
            cond.param = c->FindParameter(cj["param"].get<std::string>());
            // Must come before the "equals" check, which uses the index to look up the parameter.
            if (cond.param < 0)
              return FailController(file, label, "no parameter \"" + cj["param"].get<std::string>() + "\"");
            if (cj.contains("equals")) {
              // A trigger condition can only mean that the trigger is set, so it takes no "equals"
              // and keeps the default true.
              if (!cj["equals"].is_boolean() || c->parameters[cond.param].isTrigger)
                return FailController(file, label, "\"equals\" is a bool, for bool parameters only");
              cond.equals = cj["equals"].get<bool>();
            }
            t.conditions.push_back(cond);
          }
        } else {
          return FailController(file, label, "unknown key \"" + k + "\"");
        }
      }
      // Without this check the defaults would stand in for absent keys: from = -1 and to = 0, a
      // transition from any state to the first one.
      if (!tj.contains("from") || !tj.contains("to")) return FailController(file, label, "needs \"from\" and \"to\"");
      c->transitions.push_back(std::move(t));
    }
  }
  // Any-state transitions are checked before the others; keep file order within each group.
  std::stable_partition(c->transitions.begin(), c->transitions.end(),
                        [](const AnimTransition& t) { return t.from < 0; });
  return c;
}

// Same scheme as LoadAnimClip, with its own map. Parsing in between may add clips, but only to the
// clip map, so the reference taken here is unaffected.
AnimControllerPtr LoadAnimController(std::string_view name) {
  auto& cache = ControllerCache();
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  const std::string file = AssetPath("anim/" + std::string(name) + ".controller.json");
  std::string text;
  AnimControllerPtr c;
  if (!ReadText(file, text)) LOG_ERROR(file << ": animator controller \"" << name << "\" not found");
  else c = ParseAnimController(file, text, name);
  cache[std::string(name)] = c;
  return c;
}

// Later loads of this name return the given controller and do not look for a file; null is
// accepted and acts as a remembered failure.
void AddAnimController(std::string name, AnimControllerPtr controller) {
  ControllerCache()[std::move(name)] = std::move(controller);
}

// Drops only the maps' own references. Clips and controllers still held elsewhere live on, and the
// next load of a name reads its file again, so old and new copies can exist side by side.
void ClearAnimCache() {
  ClipCache().clear();
  ControllerCache().clear();
}

// Builds the controller directly, without the cache or the parser. The single state is index 0,
// which is the default state, and there are no parameters or transitions. A null clip is allowed
// and gives a state named "Clip" that animates nothing.
AnimControllerPtr MakeSingleClipController(AnimClipPtr clip) {
  auto c = std::make_shared<AnimController>();
  AnimState s;
  s.name = clip ? clip->name : std::string("Clip");
  if (s.name.empty()) s.name = "Clip";
  // The name and loop flag must be read before the next line moves the clip pointer away.
  s.loop = clip && clip->loop;
  s.clip = std::move(clip);
  c->name = s.name;
  c->states.push_back(std::move(s));
  return c;
}

}  // namespace eng
