#pragma once
// Game objects and their transforms.
//
// A GameObject has a name, an active flag, a transform, children (owned, in
// sibling order: later siblings draw on top) and components (owned, in the
// order they were added). It lives in the current scene, among the objects
// that survive scene loads, or (while a file is being built) nowhere yet.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/class_info.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class Component;
class GameObject;

enum class SendOptions { RequireReceiver, DontRequireReceiver };

// Position (x, y, z), rotation about the screen axis in degrees, and scale,
// relative to the parent. World values are derived through the parents.
class Transform {
 public:
  GameObject* gameObject() const { return owner_; }

  Vec3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p) { localPosition_ = p; Changed(); }
  float localRotation() const { return localRotation_; }  // degrees
  void SetLocalRotation(float degrees) { localRotation_ = degrees; Changed(); }
  Vec3 localScale() const { return localScale_; }
  void SetLocalScale(Vec3 s) { localScale_ = s; Changed(); }

  Vec3 position() const { return WorldMatrix().Apply({}); }
  void SetPosition(Vec3 world);
  float rotation() const;  // world rotation, degrees
  void SetRotation(float worldDegrees);
  // Product of the scales up the chain (exact without rotations in between).
  Vec3 lossyScale() const;

  Affine2 LocalMatrix() const { return Affine2::TRS(localPosition_, localRotation_, localScale_); }
  Affine2 WorldMatrix() const;
  Vec3 TransformPoint(Vec3 local) const { return WorldMatrix().Apply(local); }
  Vec3 InverseTransformPoint(Vec3 world) const { return WorldMatrix().Inverse().Apply(world); }

  Transform* parent() const;
  // Re-parents (nullptr: to a root of the object's scene). With
  // worldPositionStays the world position, rotation and scale are kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const;
  Transform* GetChild(int index) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  // Finds a descendant by a path of child names ("A/B/C"), inactive ones too.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* ancestor) const;

  // Bumped on every local change of this transform; facilities that cache
  // derived values compare it.
  uint32_t version() const { return version_; }

 private:
  friend class GameObject;
  void Changed() { ++version_; }
  GameObject* owner_ = nullptr;
  Vec3 localPosition_{};
  float localRotation_ = 0.0f;
  Vec3 localScale_{1, 1, 1};
  uint32_t version_ = 0;
};

class GameObject final : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activating wakes the subtree (Awake, OnEnable) before returning;
  // deactivating calls OnDisable and ends the subtree's routines.
  void SetActive(bool active);

  // Components -------------------------------------------------------------
  template <class T>
  T* AddComponent();
  Component* AddComponent(const ClassInfo& cls);
  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Messages ---------------------------------------------------------------
  // Calls the method on every component of this object that registered it,
  // in component order, enabled or not, before returning. An inactive object
  // receives nothing. With RequireReceiver a message nobody received logs an
  // error. Returns the number of receivers.
  inline int SendMessage(NameId method, const Value& arg = {}, SendOptions opt = SendOptions::RequireReceiver);
  int SendMessage(std::string_view method, const Value& arg = {},
                  SendOptions opt = SendOptions::RequireReceiver);
  // The same on this object and every active descendant.
  int BroadcastMessage(std::string_view method, const Value& arg = {},
                       SendOptions opt = SendOptions::RequireReceiver);

  // Children ---------------------------------------------------------------
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  GameObject* parent() const { return parent_; }
  // Path of names from the root, e.g. "Canvas/Panel/Button".
  std::string Path() const;
  bool IsSurvivor() const;
  // Appends a tree that is being built (never woken) as the last child of
  // this object, which must not be placed in a scene yet (loaders only).
  void AdoptBuiltChild(std::unique_ptr<GameObject> child);

 private:
  friend class Transform;
  friend class Engine;
  friend class Component;

  void AttachComponent(std::unique_ptr<Component> c);
  void LogNoReceiver(NameId method) const;
  void UpdateActiveInHierarchy(bool parentActive, std::vector<GameObject*>& changed);

  std::string name_;
  Transform transform_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // false until placed under an active parent / in a scene
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  // Where this root lives: 0 nowhere (being built), 1 scene, 2 survivors.
  uint8_t placement_ = 0;
};

}  // namespace eng
