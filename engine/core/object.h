#pragma once
// Objects and generation-counted handles.
//
// Every GameObject and Component is an Object with an ObjectId: a slot index
// plus the slot's generation. When an object is freed its slot's generation
// grows, so an old id no longer resolves: a Ref held across frames finds out
// that its target is gone (Get() returns nullptr) and never dereferences freed
// memory. An object destroyed with Destroy() stays resolvable until the
// end-of-frame destruction step removes it (it is then "destroyed pending").
#include <cstddef>
#include <cstdint>

namespace eng {

struct ObjectId {
  uint32_t index = 0;       // 0 is never a live slot
  uint32_t generation = 0;
  bool operator==(const ObjectId&) const = default;
  explicit operator bool() const { return index != 0; }
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId Id() const { return id_; }
  // True once Destroy() was called; the object goes at the end of the frame.
  bool IsDestroyPending() const { return destroyPending_; }

 private:
  friend class Engine;
  friend class GameObject;
  ObjectId id_;
  bool destroyPending_ = false;
};

// Resolves an id to its live object, or nullptr when it was freed.
Object* ResolveObject(ObjectId id);
// Number of live objects (tests, stats).
uint32_t LiveObjectCount();

// A weak reference to an Object of type T. Copyable, never dangling.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : id_(p ? static_cast<const Object*>(p)->Id() : ObjectId{}) {}
  T* Get() const { return id_ ? static_cast<T*>(ResolveObject(id_)) : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  ObjectId Id() const { return id_; }
  void Reset() { id_ = {}; }
  bool operator==(const Ref& o) const { return id_ == o.id_; }
  bool operator==(const T* p) const { return Get() == p; }

 private:
  ObjectId id_;
};

}  // namespace eng
