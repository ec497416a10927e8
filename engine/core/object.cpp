/*
 * Tracks live objects in a slot table: the constructor claims a slot, the destructor retires it,
 * and ResolveObject checks an id against it.
 */
#include "engine/core/object.h"

#include <vector>

namespace eng {
namespace {
struct Slot {
  Object* ptr = nullptr;
  uint32_t generation = 1;
};
// Slot 0 is reserved so that a zero id never resolves.
std::vector<Slot>& Slots() {
  static std::vector<Slot> slots(1);
  return slots;
}
std::vector<uint32_t>& FreeList() {
  static std::vector<uint32_t> free;
  return free;
}
uint32_t g_live = 0;
}  // namespace

Object::Object() {
  auto& slots = Slots();
  auto& free = FreeList();
  uint32_t index;
  if (!free.empty()) {
    // The slot freed last is reused first, with the generation its destructor already raised.
    index = free.back();
    free.pop_back();
  } else {
    index = static_cast<uint32_t>(slots.size());
    slots.push_back({});
  }
  slots[index].ptr = this;
  id_ = {index, slots[index].generation};
  ++g_live;
}

Object::~Object() {
  auto& slots = Slots();
  Slot& s = slots[id_.index];
  s.ptr = nullptr;
  // After an object with id {3, 1} dies, slot 3 holds generation 2, so {3, 1} resolves to nullptr
  // even once the slot is reused.
  ++s.generation;
  FreeList().push_back(id_.index);
  --g_live;
}

Object* ResolveObject(ObjectId id) {
  auto& slots = Slots();
  if (id.index == 0 || id.index >= slots.size()) return nullptr;
  const Slot& s = slots[id.index];
  return s.generation == id.generation ? s.ptr : nullptr;
}

uint32_t LiveObjectCount() { return g_live; }

}  // namespace eng
