#pragma once
// EventTrigger: content-bound lists for the pointer events of its object.
// Each list passes the pointer event to "eventArg" entries.
//
// Scene file (every list optional):
//   {"type": "EventTrigger", "pointerDown": [ BINDING ], "pointerUp": [...],
//    "pointerClick": [...], "beginDrag": [...], "drag": [...], "endDrag": [...],
//    "pointerEnter": [...], "pointerExit": [...], "drop": [...]}
// Like the reference model's trigger it handles every pointer event, empty
// lists included: a trigger takes drags away from a scroll view above it, so
// put it only where that is wanted.
#include "engine/core/component.h"
#include "engine/ui/event_binding.h"
#include "engine/ui/event_system.h"

namespace eng {

class EventTrigger : public Component,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IDropHandler {
 public:
  ENG_COMPONENT(EventTrigger)
  EventList pointerDown{EventArgKind::Pointer};
  EventList pointerUp{EventArgKind::Pointer};
  EventList pointerClick{EventArgKind::Pointer};
  EventList beginDrag{EventArgKind::Pointer};
  EventList drag{EventArgKind::Pointer};
  EventList endDrag{EventArgKind::Pointer};
  EventList pointerEnter{EventArgKind::Pointer};
  EventList pointerExit{EventArgKind::Pointer};
  EventList drop{EventArgKind::Pointer};

  void OnPointerDown(PointerEventData& e) override { pointerDown.Invoke(Value(std::in_place_type<PointerEventData*>, &e)); }
  void OnPointerUp(PointerEventData& e) override { pointerUp.Invoke(Value(std::in_place_type<PointerEventData*>, &e)); }
  void OnPointerClick(PointerEventData& e) override { pointerClick.Invoke(Value(std::in_place_type<PointerEventData*>, &e)); }
  void OnBeginDrag(PointerEventData& e) override { beginDrag.Invoke(Value(std::in_place_type<PointerEventData*>, &e)); }
  void OnDrag(PointerEventData& e) override { drag.Invoke(Value(std::in_place_type<PointerEventData*>, &e)); }
  void OnEndDrag(PointerEventData& e) override { endDrag.Invoke(Value(std::in_place_type<PointerEventData*>, &e)); }
  void OnPointerEnter(PointerEventData& e) override { pointerEnter.Invoke(Value(std::in_place_type<PointerEventData*>, &e)); }
  void OnPointerExit(PointerEventData& e) override { pointerExit.Invoke(Value(std::in_place_type<PointerEventData*>, &e)); }
  void OnDrop(PointerEventData& e) override { drop.Invoke(Value(std::in_place_type<PointerEventData*>, &e)); }

  static void Describe(ClassBuilder<EventTrigger>& c);
};

}  // namespace eng
