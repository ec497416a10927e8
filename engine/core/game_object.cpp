/*
 * Keeps the tree of game objects consistent: ownership, world placement, activity and message
 * delivery. World values are computed on demand by walking the parent_ links, so moving a parent
 * needs no update of its children. A child is owned by its parent's children_ and a placed root by
 * one of the Engine's lists; re-parenting hands that ownership over. Activity is cached in
 * activeInHierarchy_, so a change of parent or of activeSelf_ runs UpdateActiveInHierarchy and
 * then tells the Engine which objects flipped.
 */
#include "engine/core/game_object.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Transform

Affine2 Transform::WorldMatrix() const {
  Affine2 m = LocalMatrix();
  // Each ancestor's matrix goes on the left, so a point passes through this object's own transform
  // first and the root's last.
  for (GameObject* p = owner_->parent_; p; p = p->parent_) m = p->transform_.LocalMatrix() * m;
  return m;
}

namespace {
// Splits an affine matrix without skew into position, rotation and scale.
void Decompose(const Affine2& m, Vec3& pos, float& rot, Vec3& scale, float z) {
  pos = {m.tx, m.ty, m.tz};
  float sx = std::sqrt(m.a * m.a + m.b * m.b);
  rot = std::atan2(m.b, m.a) * kRad2Deg;
  float det = m.a * m.d - m.b * m.c;
  // Dividing the determinant by sx keeps the sign of a mirroring in sy: a = -2, d = 3, b = c = 0
  // gives sx = 2, a turn of 180 degrees and sy = -6 / 2 = -3. With sx near zero the length of the
  // second column is used instead, which has no sign.
  float sy = sx > 1e-12f ? det / sx : std::sqrt(m.c * m.c + m.d * m.d);
  scale = {sx, sy, z};
}
}  // namespace

void Transform::SetPosition(Vec3 world) {
  GameObject* p = owner_->parent_;
  localPosition_ = p ? p->transform_.WorldMatrix().Inverse().Apply(world) : world;
  Changed();
}

float Transform::rotation() const {
  float r = localRotation_;
  for (GameObject* p = owner_->parent_; p; p = p->parent_) r += p->transform_.localRotation_;
  return r;
}

void Transform::SetRotation(float worldDegrees) {
  float parentRot = owner_->parent_ ? owner_->parent_->transform_.rotation() : 0.0f;
  // The inverse of the sum in rotation(): a world angle of 90 under a parent turned by 30 stores
  // 60. Angles are not wrapped.
  localRotation_ = worldDegrees - parentRot;
  Changed();
}

Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (GameObject* p = owner_->parent_; p; p = p->parent_) s = Vec3::Scale(s, p->transform_.localScale_);
  return s;
}

Transform* Transform::parent() const { return owner_->parent_ ? &owner_->parent_->transform_ : nullptr; }

int Transform::childCount() const { return static_cast<int>(owner_->children_.size()); }

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return &owner_->children_[index]->transform_;
}

namespace {
// Finds the list that owns g. A root can be in either of the Engine's two lists; null means it is
// in neither, or that there is no Engine.
std::vector<std::unique_ptr<GameObject>>* SiblingList(GameObject* g) {
  if (g->parent()) return const_cast<std::vector<std::unique_ptr<GameObject>>*>(&g->parent()->children());
  if (!Engine::Exists()) return nullptr;
  Engine& e = Engine::Get();
  auto* roots = const_cast<std::vector<std::unique_ptr<GameObject>>*>(&e.sceneRoots());
  for (auto& r : *roots)
    if (r.get() == g) return roots;
  auto* surv = const_cast<std::vector<std::unique_ptr<GameObject>>*>(&e.survivorRoots());
  for (auto& r : *surv)
    if (r.get() == g) return surv;
  return nullptr;
}
}  // namespace

int Transform::GetSiblingIndex() const {
  auto* list = SiblingList(owner_);
  if (!list) return 0;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].get() == owner_) return static_cast<int>(i);
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  auto* list = SiblingList(owner_);
  if (!list) return;
  int cur = GetSiblingIndex();
  index = std::clamp(index, 0, static_cast<int>(list->size()) - 1);
  if (cur == index) return;
  auto item = std::move((*list)[cur]);
  list->erase(list->begin() + cur);
  // index is the final position, counted after the removal: moving A to 2 in [A, B, C] leaves [B,
  // C] and inserts at its end, giving [B, C, A].
  list->insert(list->begin() + index, std::move(item));
  Changed();
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

Transform* Transform::Find(std::string_view path) const {
  const GameObject* cur = owner_;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Empty parts are skipped, so "A//B" and "/A/B/" act like "A/B", and an empty path yields this
    // transform. Among children of the same name the first one wins, and the others are not tried.
    if (!part.empty()) {
      const GameObject* next = nullptr;
      for (auto& ch : cur->children())
        if (ch->name() == part) { next = ch.get(); break; }
      if (!next) return nullptr;
      cur = next;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return const_cast<Transform*>(&cur->transform());
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  // The walk starts at the object itself, so a transform counts as a child of itself.
  for (const GameObject* g = owner_; g; g = g->parent()) if (&g->transform() == ancestor) return true;
  return false;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  GameObject* self = owner_;
  GameObject* np = newParent ? newParent->owner_ : nullptr;
  if (np == self->parent_ && (np || self->placement_ != 0)) return;
  for (GameObject* g = np; g; g = g->parent_)
    if (g == self) {
      LOG_ERROR("cannot parent \"" << self->Path() << "\" under its own descendant");
      return;
    }
  // Must be taken before parent_ changes, since WorldMatrix() walks that link.
  Affine2 world = WorldMatrix();
  // The root of the tree tells which scene the object lives in; moved to the
  // root, it stays there (a child of a survivor remains a survivor).
  const GameObject* top = self;
  while (top->parent_) top = top->parent_;
  const uint8_t placement = top->placement_ == 2 ? 2 : 1;
  std::unique_ptr<GameObject> holder;
  if (self->parent_) {
    auto& sib = self->parent_->children_;
    for (auto it = sib.begin(); it != sib.end(); ++it)
      if (it->get() == self) { holder = std::move(*it); sib.erase(it); break; }
  } else if (self->placement_ != 0 && Engine::Exists()) {
    holder = Engine::Get().DetachRoot(self);
  }
  if (!holder) {
    LOG_ERROR("cannot re-parent \"" << self->name() << "\": it is not placed in a scene");
    return;
  }
  self->parent_ = np;
  if (np) {
    self->placement_ = 0;
    np->children_.push_back(std::move(holder));
  } else {
    Engine::Get().AttachRoot(std::move(holder), placement);
  }
  if (worldPositionStays) {
    // World is parent times local, so the inverse of the new parent's matrix leaves the local one.
    // Decompose cannot read the z scale from it, so the current one is passed through.
    Affine2 local = np ? np->transform_.WorldMatrix().Inverse() * world : world;
    Decompose(local, localPosition_, localRotation_, localScale_, localScale_.z);
  }
  Changed();
  bool parentActive = np ? np->activeInHierarchy_ : true;
  std::vector<GameObject*> changed;
  // Runs once the object hangs in its new place. The objects in changed have all flipped the same
  // way as self, so one call to the Engine covers them.
  self->UpdateActiveInHierarchy(parentActive, changed);
  if (!changed.empty() && Engine::Exists()) {
    if (self->activeInHierarchy_) Engine::Get().OnBecameActive(changed);
    else Engine::Get().OnBecameInactive(changed);
  }
}

// ---------------------------------------------------------------------------
// [SECTION] GameObject

GameObject::GameObject(std::string name) : name_(std::move(name)) { transform_.owner_ = this; }

// Left to implicit destruction, components_ would go before children_, being declared after it.
GameObject::~GameObject() {
  // Children first, then components, each in reverse order of creation.
  while (!children_.empty()) children_.pop_back();
  while (!components_.empty()) components_.pop_back();
}

void GameObject::UpdateActiveInHierarchy(bool parentActive, std::vector<GameObject*>& changed) {
  bool nv = parentActive && activeSelf_;
  // An unchanged flag ends the descent: the objects below depend only on it and on their own
  // activeSelf_, so they cannot have changed either.
  if (nv == activeInHierarchy_) return;
  activeInHierarchy_ = nv;
  changed.push_back(this);
  for (auto& ch : children_) ch->UpdateActiveInHierarchy(nv, changed);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // A root counts as having an active parent once it is placed; while being built it stays
  // inactive whatever activeSelf_ says.
  bool parentActive = parent_ ? parent_->activeInHierarchy_ : placement_ != 0;
  std::vector<GameObject*> changed;
  UpdateActiveInHierarchy(parentActive, changed);
  if (changed.empty() || !Engine::Exists()) return;
  if (activeInHierarchy_) Engine::Get().OnBecameActive(changed);
  else Engine::Get().OnBecameInactive(changed);
}

Component* GameObject::AddComponent(const ClassInfo& cls) {
  if (!cls.factory) {
    LOG_ERROR("cannot add component " << cls.name << " to \"" << Path() << "\": the class is abstract");
    return nullptr;
  }
  std::unique_ptr<Component> c = cls.factory();
  Component* raw = c.get();
  raw->class_ = &cls;
  AttachComponent(std::move(c));
  if (activeInHierarchy_ && Engine::Exists()) Engine::Get().WakeComponent(raw);
  return raw;
}

void GameObject::AttachComponent(std::unique_ptr<Component> c) {
  c->gameObject_ = this;
  components_.push_back(std::move(c));
}

void GameObject::LogNoReceiver(NameId method) const {
  LOG_ERROR("message \"" << NameOf(method) << "\" has no receiver on \"" << Path() << "\""
                         << (activeInHierarchy_ ? "" : " (the object is inactive)"));
}

int GameObject::SendMessage(std::string_view method, const Value& arg, SendOptions opt) {
  NameId id = FindName(method);
  if (id == kNoName) {
    if (opt == SendOptions::RequireReceiver)
      LOG_ERROR("message \"" << method << "\" has no receiver on \"" << Path() << "\"");
    return 0;
  }
  return SendMessage(id, arg, opt);
}

int GameObject::BroadcastMessage(std::string_view method, const Value& arg, SendOptions opt) {
  NameId id = Intern(method);
  // Targets are gathered before any is called, so a handler may change the tree without disturbing
  // the walk. A Ref that yields null by its turn is skipped.
  std::vector<Ref<GameObject>> targets;
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    if (!g->activeInHierarchy_) continue;
    targets.emplace_back(g);
    // Pushed in reverse so that the first child is popped first: with children A (holding A1) and
    // B the order is this object, A, A1, B.
    for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it) stack.push_back(it->get());
  }
  int n = 0;
  for (auto& r : targets)
    if (GameObject* g = r.Get()) n += g->SendMessage(id, arg, SendOptions::DontRequireReceiver);
  if (n == 0 && opt == SendOptions::RequireReceiver)
    LOG_ERROR("broadcast \"" << method << "\" has no receiver under \"" << Path() << "\"");
  return n;
}

std::string GameObject::Path() const {
  std::string p = name_;
  // The result begins with the root's own name, whereas Transform::Find() starts below the object
  // it is called on.
  for (GameObject* g = parent_; g; g = g->parent_) p = g->name_ + "/" + p;
  return p;
}

void GameObject::AdoptBuiltChild(std::unique_ptr<GameObject> child) {
  child->parent_ = this;
  child->placement_ = 0;
  children_.push_back(std::move(child));
}

bool GameObject::IsSurvivor() const {
  const GameObject* g = this;
  while (g->parent_) g = g->parent_;
  // Only the root's placement_ counts; SetParent and AdoptBuiltChild set it to 0 on a child.
  return g->placement_ == 2;
}

}  // namespace eng
