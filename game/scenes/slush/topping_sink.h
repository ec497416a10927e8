#pragma once
// ToppingSink: what the topping menu asks of the slush decoration scene's
// controller (the component on the main camera's object that implements it).
// Kept as a small interface so the menu knows nothing else of the scene.
#include <string>

class ToppingSink {
 public:
  // The topping category the scene shows: 0 fruits, 1 candies, -1 none.
  virtual int ActiveToppingCategory() const = 0;
  // The player chose this topping picture (a sprite name); taps on the slush
  // place it from now on.
  virtual void SetCreateDecoration(const std::string& spriteDecoration) = 0;

 protected:
  ~ToppingSink() = default;
};
