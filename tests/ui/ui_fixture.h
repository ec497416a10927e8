#pragma once
// A fresh engine with the UI installed, tiny scenes from JSON text, and
// recorder components that log the pointer events they get.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"

namespace eng::uitest {

// Every recorder appends "tag:event" here.
std::vector<std::string>& Log();
std::string Joined();

// Down, up and click.
class ClickRecorder : public Component, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
 public:
  ENG_COMPONENT(ClickRecorder)
  std::string tag;
  bool sawDraggingAtUp = false;
  void OnPointerDown(PointerEventData&) override { Log().push_back(tag + ":down"); }
  void OnPointerUp(PointerEventData& e) override {
    Log().push_back(tag + ":up");
    sawDraggingAtUp = e.dragging;
  }
  void OnPointerClick(PointerEventData& e) override {
    Log().push_back(tag + ":click" + (e.clickCount > 1 ? std::to_string(e.clickCount) : ""));
  }
  static void Describe(ClassBuilder<ClickRecorder>& c) { c.Field("tag", &ClickRecorder::tag); }
};

// Potential drag, begin, drag, end.
class DragRecorder : public Component,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler {
 public:
  ENG_COMPONENT(DragRecorder)
  std::string tag;
  void OnInitializePotentialDrag(PointerEventData&) override { Log().push_back(tag + ":potential"); }
  void OnBeginDrag(PointerEventData&) override { Log().push_back(tag + ":begin"); }
  void OnDrag(PointerEventData&) override { Log().push_back(tag + ":drag"); }
  void OnEndDrag(PointerEventData&) override { Log().push_back(tag + ":end"); }
  static void Describe(ClassBuilder<DragRecorder>& c) { c.Field("tag", &DragRecorder::tag); }
};

class DropRecorder : public Component, public IDropHandler {
 public:
  ENG_COMPONENT(DropRecorder)
  std::string tag;
  void OnDrop(PointerEventData&) override { Log().push_back(tag + ":drop"); }
  static void Describe(ClassBuilder<DropRecorder>& c) { c.Field("tag", &DropRecorder::tag); }
};

// Methods for bindings, one per argument kind.
class Receiver : public Component {
 public:
  ENG_COMPONENT(Receiver)
  PointerEventData* lastPointer = nullptr;
  void Ping() { Log().push_back(name() + ".Ping"); }
  void TakeInt(int v) { Log().push_back(name() + ".Int(" + std::to_string(v) + ")"); }
  void TakeFloat(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", v);
    Log().push_back(name() + ".Float(" + b + ")");
  }
  void TakeBool(bool v) { Log().push_back(name() + ".Bool(" + (v ? "true" : "false") + ")"); }
  void TakeString(const std::string& v) { Log().push_back(name() + ".String(" + v + ")"); }
  void TakeObject(GameObject* g) { Log().push_back(name() + ".Object(" + (g ? g->name() : "null") + ")"); }
  void TakePointer(PointerEventData* e) {
    lastPointer = e;
    Log().push_back(name() + ".Pointer(" + (e && e->pointerPress() ? e->pointerPress()->name() : "-") + ")");
  }
  static void Describe(ClassBuilder<Receiver>& c) {
    c.Method("Ping", &Receiver::Ping);
    c.Method("TakeInt", &Receiver::TakeInt);
    c.Method("TakeFloat", &Receiver::TakeFloat);
    c.Method("TakeBool", &Receiver::TakeBool);
    c.Method("TakeString", &Receiver::TakeString);
    c.Method("TakeObject", &Receiver::TakeObject);
    c.Method("TakePointer", &Receiver::TakePointer);
  }
};

// Refuses touches in the left half of its object's screen rect.
class LeftHalfFilter : public Component, public IRaycastFilter {
 public:
  ENG_COMPONENT(LeftHalfFilter)
  bool IsRaycastLocationValid(Vec2 screenPx) const override {
    Rect r = GetComponent<RectTransform>()->ScreenRect();
    return screenPx.x >= r.center().x;
  }
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Builds the scene from text and makes it current; false after the
  // loader's error line.
  bool Load(const std::string& json);
  GameObject* Obj(const std::string& path) const;
  template <class T>
  T* Get(const std::string& path) const {
    GameObject* g = Obj(path);
    return g ? g->GetComponent<T>() : nullptr;
  }
  Vec2 Center(const std::string& path) const;
  void Frame(double dt = 1.0 / 60.0) { engine_->Frame(dt); }
  // A tap: down, a frame, up, a frame.
  void Tap(Vec2 p);

  std::unique_ptr<Engine> engine_;
};

// A canvas JSON object with children (objects as JSON text).
std::string CanvasScene(const std::string& children, const std::string& canvasExtra = "");
// A UI object: name, rect transform fields, components and children as JSON text.
std::string UiObject(const std::string& name, const std::string& rect, const std::string& components = "",
                     const std::string& children = "");

}  // namespace eng::uitest
