// The primary pointer's event object stays the same object while more
// fingers go down (behaviours keep it across frames).
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/register.h"

namespace {

// Presses one finger, keeps the address of its event object, then adds forty more, one per frame,
// and checks that the address and its contents still hold.
TEST(MultiTouch, PrimaryPointerSurvivesManyFingersGoingDown) {
  eng::Engine e;
  eng::RegisterUiComponents();
  eng::ui::InstallUi(e);
  eng::ui::SetScreenSize(540, 960);
  eng::ui::Settings().multiTouchEnabled = true;
  eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Down, 0, eng::PointerButton::Left, {100, 100}});
  e.Frame(1.0 / 60);
  eng::PointerEventData* primary = eng::ui::PrimaryPointer();
  ASSERT_NE(primary, nullptr);
  ASSERT_EQ(primary->pointerId, 0);
  for (int id = 1; id <= 40; ++id) {
    eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Down, id, eng::PointerButton::Left, {100.0f + id, 200}});
    e.Frame(1.0 / 60);
  }
  // Compares addresses, not values: a kept pointer would dangle if growing storage moved the
  // object.
  EXPECT_EQ(eng::ui::PrimaryPointer(), primary);
  EXPECT_EQ(eng::ui::PrimaryPointer()->pointerId, 0);
  EXPECT_TRUE(eng::ui::PrimaryPointer()->isPrimary);
  // Input state outlives the engine object, and all 41 fingers are still down here.
  eng::ui::ResetInput();
}

}  // namespace
