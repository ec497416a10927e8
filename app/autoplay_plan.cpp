/*
 * Turns the JSON text of a plan into the list of steps that the plan bot runs, and refuses a
 * malformed plan before anything is played. LoadPlan finds and reads the file, ParsePlan checks
 * the document, and a Parser walks the steps, recursing into loop bodies and included plans. One
 * Parser serves the whole walk, so the chain of open plans, the names chosen so far and the first
 * error are shared across nested files. Describe, Substitute and ChoiceIndex serve the run itself,
 * giving log texts, filled-in names and the pick for a seed.
 */
#include "app/autoplay_plan.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/content/scene_loader.h"

namespace autoplay {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Binary mode hands the bytes to the parser as they stand on disk. False means the file could not
// be opened; out is then untouched.
bool ReadText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Default stream formatting drops trailing zeros, so 2.0 reads "2" and 0.6 reads "0.6".
std::string FormatSeconds(double s) {
  std::ostringstream os;
  os << s;
  return os.str();
}

// The names a text refers to with "${name}"; false for a "${" without a
// closing "}" or an empty or odd name.
bool ReferencedNames(const std::string& text, std::vector<std::string>& out) {
  // The search resumes just behind the "${", which is enough because an accepted name cannot hold
  // another "$". "Map/${pet}/${toy}" yields pet, then toy; "Map/${pet" and "Map/${}" fail. Names
  // found before a failure stay in out.
  for (size_t at = text.find("${"); at != std::string::npos; at = text.find("${", at + 2)) {
    size_t end = text.find('}', at + 2);
    if (end == std::string::npos || end == at + 2) return false;
    std::string name = text.substr(at + 2, end - at - 2);
    // The cast matters: isalnum is undefined for negative values, which a plain char can have for
    // bytes outside ASCII.
    for (char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    out.push_back(name);
  }
  return true;
}

// Recursive parser for a plan and the plans it includes. Its methods return false as soon as
// something is wrong, with the reason in err, and callers pass that false straight up.
struct Parser {
  // Name of the file whose steps are being read; step positions in messages start with it.
  std::string file;
  std::vector<std::string> includeChain;  // plan names being parsed (cycle check)
  std::string err;
  std::set<std::string> chosen;           // names set by choose steps so far, in plan order

  // Every "${name}" of the step refers to a name chosen before it.
  bool CheckReferences(const Step& st, const std::string& where) {
    std::vector<const std::string*> texts = {&st.scene, &st.text};
    for (const Spot& sp : st.spots) texts.push_back(&sp.path);
    for (const std::string* t : texts) {
      // For a choose step the text is the name being set, not a text to fill in; the bot's Resolve
      // leaves it alone for the same reason.
      if (st.kind == Step::Kind::Choose && t == &st.text) continue;
      std::vector<std::string> names;
      if (!ReferencedNames(*t, names)) return Fail(where, "\"" + *t + "\" has a broken ${name}");
      for (const std::string& n : names)
        if (!chosen.count(n)) return Fail(where, "\"${" + n + "}\" is used before a \"choose\" step sets it");
    }
    return true;
  }

  // The first message wins, so the innermost and most exact one survives while callers unwind.
  // Returning false lets a check end with "return Fail(...)".
  bool Fail(const std::string& where, const std::string& what) {
    if (err.empty()) err = where + ": " + what;
    return false;
  }

  static bool IsNumber(const json& v) { return v.is_number(); }

  // The key must be present, which ReadSpot has checked; at() throws otherwise.
  bool ReadSpotPath(const json& s, const std::string& key, const std::string& where, Spot& out) {
    const json& v = s.at(key);
    if (!v.is_string() || v.get<std::string>().empty())
      return Fail(where, "\"" + key + "\" must be a non-empty object path");
    out.path = v.get<std::string>();
    return true;
  }

  bool ReadSpotPoint(const json& s, const std::string& key, const std::string& where, Spot& out) {
    const json& v = s.at(key);
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
      return Fail(where, "\"" + key + "\" must be [x, y], fractions of the view");
    float x = v[0].get<float>(), y = v[1].get<float>();
    // Both ends are allowed: 0 and 1 are the edges of the view.
    if (x < 0 || x > 1 || y < 0 || y > 1) return Fail(where, "\"" + key + "\" must lie within [0, 1] x [0, 1]");
    out.point = {x, y};
    out.hasPoint = true;
    return true;
  }

  // One spot from either pathKey or pointKey (exactly one of them).
  bool ReadSpot(const json& s, const std::string& pathKey, const std::string& pointKey, const std::string& where,
                Spot& out) {
    // An empty pointKey means this spot takes a path only. Comparing the two flags catches both
    // mistakes at once: neither key given, or both.
    bool hasPath = s.contains(pathKey), hasPoint = !pointKey.empty() && s.contains(pointKey);
    if (hasPath == hasPoint)
      return Fail(where, pointKey.empty() ? "needs \"" + pathKey + "\""
                                          : "needs exactly one of \"" + pathKey + "\" and \"" + pointKey + "\"");
    return hasPath ? ReadSpotPath(s, pathKey, where, out) : ReadSpotPoint(s, pointKey, where, out);
  }

  // def counts only when the key may be left out; with required set, a missing key is an error.
  // Zero is accepted here, so actions that need a longer time check that themselves.
  bool ReadSeconds(const json& s, const std::string& where, double def, bool required, double& out) {
    if (!s.contains("seconds")) {
      if (required) return Fail(where, "needs \"seconds\"");
      out = def;
      return true;
    }
    const json& v = s.at("seconds");
    if (!v.is_number() || v.get<double>() < 0) return Fail(where, "\"seconds\" must be a number >= 0");
    out = v.get<double>();
    return true;
  }

  bool ParseSteps(const json& list, const std::string& where, double defTimeout, std::vector<Step>& out) {
    if (!list.is_array()) return Fail(where, "\"steps\" must be a list");
    for (size_t i = 0; i < list.size(); ++i) {
      // Positions count from 1 and nest: the second step in a loop that is the third step of
      // a.json is "a.json step 3 step 2".
      std::string w = where + " step " + std::to_string(i + 1);
      if (!ParseStep(list[i], w, defTimeout, out)) return false;
    }
    return true;
  }

  // Appends one step to out, or, for an included plan, that plan's whole list. Checks run from the
  // general to the particular: action name, allowed keys, common keys, then the action's own
  // values.
  bool ParseStep(const json& s, const std::string& where, double defTimeout, std::vector<Step>& out) {
    if (!s.is_object() || !s.contains("do") || !s.at("do").is_string())
      return Fail(where, "a step is an object with \"do\" naming the action");
    const std::string action = s.at("do").get<std::string>();
    // keys holds what an action takes besides "do", "timeout" and "optional". "plan" shares the
    // Repeat kind only to reach its branch in the switch below; it never becomes a step of its
    // own.
    struct Action { const char* name; Step::Kind kind; std::set<std::string> keys; };
    static const std::vector<Action> kActions = {
        {"waitScene", Step::Kind::WaitScene, {"scene"}},
        {"waitVisible", Step::Kind::WaitVisible, {"target", "reachable"}},
        {"waitHidden", Step::Kind::WaitHidden, {"target"}},
        {"tap", Step::Kind::Tap, {"target", "point"}},
        {"hold", Step::Kind::Hold, {"target", "point", "targets", "seconds"}},
        {"drag", Step::Kind::Drag, {"from", "fromPoint", "to", "toPoint", "seconds"}},
        {"back", Step::Kind::Back, {}},
        {"background", Step::Kind::Background, {}},
        {"foreground", Step::Kind::Foreground, {}},
        {"wait", Step::Kind::Wait, {"seconds"}},
        {"repeat", Step::Kind::Repeat, {"times", "untilScene", "steps"}},
        {"plan", Step::Kind::Repeat, {"name"}},
        {"log", Step::Kind::Log, {"text"}},
        {"choose", Step::Kind::Choose, {"name", "from"}},
        {"scrollTo", Step::Kind::ScrollTo, {"target", "view", "seconds"}},
    };
    const Action* a = nullptr;
    for (const Action& c : kActions)
      if (action == c.name) a = &c;
    if (!a) return Fail(where, "unknown action \"" + action + "\"");
    // An unknown key is an error, so a misspelt one such as "second" stops the plan instead of
    // quietly falling back to a default.
    for (auto it = s.begin(); it != s.end(); ++it) {
      const std::string& k = it.key();
      if (k == "do" || k == "timeout" || k == "optional" || a->keys.count(k)) continue;
      return Fail(where, "\"" + action + "\" has no key \"" + k + "\"");
    }

    Step st;
    st.kind = a->kind;
    st.where = where;
    st.timeout = defTimeout;
    if (s.contains("timeout")) {
      if (!s.at("timeout").is_number() || s.at("timeout").get<double>() <= 0)
        return Fail(where, "\"timeout\" must be a number of seconds > 0");
      st.timeout = s.at("timeout").get<double>();
    }
    if (s.contains("optional")) {
      if (!s.at("optional").is_boolean()) return Fail(where, "\"optional\" must be true or false");
      st.optional = s.at("optional").get<bool>();
    }

    switch (st.kind) {
      case Step::Kind::WaitScene:
        if (!s.contains("scene") || !s.at("scene").is_string() || s.at("scene").get<std::string>().empty())
          return Fail(where, "\"waitScene\" needs \"scene\": a scene name");
        st.scene = s.at("scene").get<std::string>();
        break;
      case Step::Kind::WaitVisible:
      case Step::Kind::WaitHidden: {
        Spot sp;
        if (!ReadSpot(s, "target", "", where, sp)) return false;
        st.spots.push_back(sp);
        // Only waitVisible gets here with this key; the key check above has already refused it for
        // waitHidden.
        if (s.contains("reachable")) {
          if (!s.at("reachable").is_boolean()) return Fail(where, "\"reachable\" must be true or false");
          st.reachable = s.at("reachable").get<bool>();
        }
        break;
      }
      case Step::Kind::Tap: {
        Spot sp;
        if (!ReadSpot(s, "target", "point", where, sp)) return false;
        st.spots.push_back(sp);
        break;
      }
      case Step::Kind::Hold: {
        // Two paths mean two fingers. The form with "targets" takes paths only, while a single
        // finger may also hold a point.
        if (s.contains("targets")) {
          const json& t = s.at("targets");
          if (s.contains("target") || s.contains("point"))
            return Fail(where, "\"hold\" takes \"targets\" or one \"target\"/\"point\", not both");
          if (!t.is_array() || t.size() != 2 || !t[0].is_string() || !t[1].is_string())
            return Fail(where, "\"targets\" must be a list of two object paths");
          for (const json& p : t) {
            Spot sp;
            sp.path = p.get<std::string>();
            if (sp.path.empty()) return Fail(where, "\"targets\" must be a list of two object paths");
            st.spots.push_back(sp);
          }
        } else {
          Spot sp;
          if (!ReadSpot(s, "target", "point", where, sp)) return false;
          st.spots.push_back(sp);
        }
        if (!ReadSeconds(s, where, 0, true, st.seconds)) return false;
        break;
      }
      case Step::Kind::Drag: {
        Spot from, to;
        if (!ReadSpot(s, "from", "fromPoint", where, from) || !ReadSpot(s, "to", "toPoint", where, to)) return false;
        // The order is fixed: the bot presses at spots[0] and drags to spots[1].
        st.spots = {from, to};
        if (!ReadSeconds(s, where, 0.6, false, st.seconds)) return false;
        if (st.seconds < 0.1) return Fail(where, "a drag takes at least 0.1 seconds");
        break;
      }
      case Step::Kind::Back:
      case Step::Kind::Background:
      case Step::Kind::Foreground:
        break;
      case Step::Kind::Wait:
        if (!ReadSeconds(s, where, 0, true, st.seconds)) return false;
        break;
      case Step::Kind::Log:
        if (!s.contains("text") || !s.at("text").is_string()) return Fail(where, "\"log\" needs \"text\"");
        st.text = s.at("text").get<std::string>();
        break;
      case Step::Kind::Choose: {
        std::vector<std::string> names;
        // Wrapping the name as "${name}" reuses the check made on references: an empty name
        // becomes "${}" and is refused, as is one with a space.
        if (!s.contains("name") || !s.at("name").is_string() ||
            !ReferencedNames("${" + s.at("name").get<std::string>() + "}", names))
          return Fail(where, "\"choose\" needs \"name\": letters, digits or '_'");
        st.text = s.at("name").get<std::string>();
        const json* from = s.contains("from") ? &s.at("from") : nullptr;
        if (!from || !from->is_array() || from->empty())
          return Fail(where, "\"choose\" needs \"from\": a list of texts to pick from");
        for (const json& v : *from) {
          if (!v.is_string() || v.get<std::string>().empty())
            return Fail(where, "\"from\" must hold non-empty texts");
          st.choices.push_back(v.get<std::string>());
        }
        break;
      }
      case Step::Kind::ScrollTo: {
        Spot target, view;
        if (!ReadSpot(s, "target", "", where, target) || !ReadSpot(s, "view", "", where, view)) return false;
        // The target comes first and the view second; ScrollStep and Describe index them that way.
        st.spots = {target, view};
        if (!ReadSeconds(s, where, 1.0, false, st.seconds)) return false;
        if (st.seconds < 0.1) return Fail(where, "a swipe takes at least 0.1 seconds");
        break;
      }
      case Step::Kind::Repeat:
        // Must come before the loop checks, since an include has neither "times" nor "steps".
        // Include appends to out itself, so the code after the switch is skipped.
        if (action == "plan") return Include(s, where, defTimeout, out);
        if (s.contains("times")) {
          const json& t = s.at("times");
          if (!t.is_number_integer() || t.get<int>() < 1) return Fail(where, "\"times\" must be a whole number >= 1");
          st.times = t.get<int>();
        }
        if (s.contains("untilScene")) {
          const json& u = s.at("untilScene");
          if (!u.is_string() || u.get<std::string>().empty()) return Fail(where, "\"untilScene\" must be a scene name");
          st.scene = u.get<std::string>();
        }
        // times stays 0 when the key is absent, and the bot reads 0 as no limit on the rounds. A
        // loop needs at least one of the two ways to end.
        if (st.times == 0 && st.scene.empty()) return Fail(where, "\"repeat\" needs \"times\" or \"untilScene\"");
        if (!s.contains("steps")) return Fail(where, "\"repeat\" needs \"steps\"");
        // The body is parsed before the loop's own references are checked, so "untilScene" may use
        // a name that a choose step in the body sets. Until that step has run, Substitute leaves
        // the "${name}" in place.
        if (!ParseSteps(s.at("steps"), where, defTimeout, st.body)) return false;
        if (st.body.empty()) return Fail(where, "\"repeat\" needs at least one step");
        // Without "timeout" a loop until a scene may take as long as its
        // steps may; its own timeout then bounds only runaway loops.
        if (!s.contains("timeout") && !st.scene.empty()) st.timeout = 0;
        break;
    }
    if (!CheckReferences(st, where)) return false;
    // Names are added in reading order and not removed again, so one set inside a loop or an
    // included plan can be used by later steps outside it.
    if (st.kind == Step::Kind::Choose) chosen.insert(st.text);
    out.push_back(std::move(st));
    return true;
  }

  // {"do": "plan", "name": N}: N's steps, spliced in where the step stands.
  bool Include(const json& s, const std::string& where, double defTimeout, std::vector<Step>& out) {
    if (!s.contains("name") || !s.at("name").is_string() || s.at("name").get<std::string>().empty())
      return Fail(where, "\"plan\" needs \"name\": a plan name");
    std::string name = s.at("name").get<std::string>();
    // The chain holds only plans still open, so a plan may be included twice in a row, but not
    // from within itself, directly or through another plan.
    for (const std::string& n : includeChain)
      if (n == name) return Fail(where, "plan \"" + name + "\" includes itself");
    std::string path = PlanPath(name), text;
    if (!ReadText(path, text)) return Fail(where, "cannot read the included plan " + path);
    json doc;
    if (!ParseDocument(path, text, doc)) return false;
    includeChain.push_back(name);
    // An included plan's own "timeout" applies to its steps; without one they inherit that of the
    // including plan.
    double inner = defTimeout;
    if (!ReadTimeout(path, doc, inner)) return false;
    std::string saved = file;
    file = fs::path(path).filename().string();
    // Writing into the includer's list makes the steps ordinary neighbours at run time, with no
    // nesting level. Their positions start with the included file's name, so a message points to
    // the file to edit.
    bool ok = ParseSteps(doc.at("steps"), file, inner, out);
    file = saved;
    includeChain.pop_back();
    return ok;
  }

  bool ParseDocument(const std::string& path, const std::string& text, json& doc) {
    try {
      doc = json::parse(text);
    } catch (const json::exception& e) {  // parse_error, or out_of_range for a number like 1e999
      // e.what() names the byte; the message after "parse error" is the useful part.
      std::string what = e.what();
      return Fail(path, "not valid JSON (" + what + ")");
    }
    if (!doc.is_object()) return Fail(path, "a plan is an object with \"steps\"");
    // "description" is accepted here without a look at its type; ParsePlan uses it only when it is
    // a string.
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "steps" && it.key() != "timeout" && it.key() != "description")
        return Fail(path, "a plan has no key \"" + it.key() + "\"");
    if (!doc.contains("steps")) return Fail(path, "a plan needs \"steps\"");
    return true;
  }

  bool ReadTimeout(const std::string& path, const json& doc, double& out) {
    // Without the key, out keeps what the caller put there, which serves as the default.
    if (!doc.contains("timeout")) return true;
    if (!doc.at("timeout").is_number() || doc.at("timeout").get<double>() <= 0)
      return Fail(path, "\"timeout\" must be a number of seconds > 0");
    out = doc.at("timeout").get<double>();
    return true;
  }
};

}  // namespace

std::string Spot::Describe() const {
  if (!path.empty()) return path;
  std::ostringstream os;
  os << "point (" << point.x << ", " << point.y << ")";
  return os.str();
}

// Used in log and failure lines. It indexes spots without a check and relies on ParseStep having
// stored one for waits and taps, one or two for a hold, and two for drags and scrolls.
std::string Step::Describe() const {
  switch (kind) {
    case Kind::WaitScene: return "wait for scene " + scene;
    case Kind::WaitVisible:
      return "wait for " + spots[0].Describe() + (reachable ? " to show and take touches" : " to show");
    case Kind::WaitHidden: return "wait for " + spots[0].Describe() + " to hide";
    case Kind::Tap: return "tap " + spots[0].Describe();
    case Kind::Hold:
      return "hold " + spots[0].Describe() + (spots.size() > 1 ? " and " + spots[1].Describe() : "") + " for " +
             FormatSeconds(seconds) + " s";
    case Kind::Drag: return "drag " + spots[0].Describe() + " to " + spots[1].Describe();
    case Kind::Back: return "press back";
    case Kind::Background: return "send the app to the background";
    case Kind::Foreground: return "bring the app back";
    case Kind::Wait: return "wait " + FormatSeconds(seconds) + " s";
    case Kind::Repeat:
      return "repeat" + (times ? " " + std::to_string(times) + " times" : std::string()) +
             (scene.empty() ? "" : " until scene " + scene);
    case Kind::Log: return "log \"" + text + "\"";
    case Kind::Choose: return "choose " + text + " from " + std::to_string(choices.size());
    case Kind::ScrollTo: return "scroll " + spots[1].Describe() + " to " + spots[0].Describe();
  }
  return "?";
}

// Single pass: inserted picks are not searched again. With pet = cat, "A/${pet}/B" finds open = 2
// and end = 7, appends "A/" and "cat", continues at 8 and ends as "A/cat/B". A name without a pick
// is copied through unchanged, as is an unclosed "${" and what follows it.
std::string Substitute(const std::string& text, const Choices& picks) {
  if (text.find("${") == std::string::npos) return text;
  std::string out;
  size_t at = 0;
  for (size_t open = text.find("${"); open != std::string::npos; open = text.find("${", at)) {
    size_t end = text.find('}', open + 2);
    if (end == std::string::npos) break;
    auto it = picks.find(text.substr(open + 2, end - open - 2));
    out += text.substr(at, open - at);
    out += it != picks.end() ? it->second : text.substr(open, end + 1 - open);
    at = end + 1;
  }
  return out + text.substr(at);
}

// Seeds 0 to count - 1 reach every choice once; seed 7 with three choices gives 1. Lists of equal
// length get the same index in one run. The test for zero avoids a division by zero.
size_t ChoiceIndex(uint64_t seed, size_t count) { return count ? static_cast<size_t>(seed % count) : 0; }

std::string PlanFolder() {
  fs::path root = fs::path(eng::AssetsRoot());
  std::error_code ec;
  // A relative root such as "assets" has no parent to step up to, so it is made absolute first;
  // /game/assets then gives /game/tools/autoplay. If that fails, the root is used as it is.
  fs::path abs = fs::absolute(root, ec);
  if (!ec) root = abs;
  return (root.lexically_normal().parent_path() / "tools" / "autoplay").string();
}

std::string PlanPath(const std::string& name) {
  // A name ending in ".json" is taken as a path and returned unchanged; the others are looked up
  // in the plan folder. The length test keeps a bare ".json" from counting as a path.
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) return name;
  return PlanFolder() + "/" + name + ".json";
}

// Parses text already in memory; fileName gives the plan's name and the start of messages, though
// included plans are still read from disk. err is written only on failure.
std::optional<Plan> ParsePlan(const std::string& fileName, const std::string& text, std::string& err) {
  Parser p;
  p.file = fs::path(fileName).filename().string();
  json doc;
  Plan plan;
  plan.name = fs::path(fileName).stem().string();
  // Putting the plan itself on the chain lets Include catch one that names its own starting plan.
  p.includeChain.push_back(plan.name);
  double timeout = kDefaultTimeout;
  if (!p.ParseDocument(fileName, text, doc) || !p.ReadTimeout(fileName, doc, timeout) ||
      !p.ParseSteps(doc.at("steps"), p.file, timeout, plan.steps)) {
    err = "autoplay: bad plan: " + p.err;
    return std::nullopt;
  }
  if (doc.contains("description") && doc.at("description").is_string())
    plan.description = doc.at("description").get<std::string>();
  // Checked after includes are spliced in, so a plan made up only of empty included plans is
  // refused too, while an empty include beside other steps is fine.
  if (plan.steps.empty()) {
    err = "autoplay: bad plan: " + fileName + ": no steps";
    return std::nullopt;
  }
  return plan;
}

// An unreadable file and a bad plan both give nullopt; the text in err tells them apart.
std::optional<Plan> LoadPlan(const std::string& name, std::string& err) {
  std::string path = PlanPath(name), text;
  if (!ReadText(path, text)) {
    err = "autoplay: no plan \"" + name + "\" (cannot read " + path + ")";
    return std::nullopt;
  }
  return ParsePlan(path, text, err);
}

}  // namespace autoplay
