#include "settings/FloatRound.h"

#include <cmath>

float FloatRound(float x) {
  if (x == 0.0f) return 0.0f;
  // Infinity would never leave the scaling loop and NaN has no digit: both pass unchanged.
  if (!std::isfinite(x)) return x;
  const bool negative = x < 0.0f;
  float m = std::fabs(x);
  int e = 0;
  if (m >= 10.0f) {
    while (m >= 10.0f) {
      m /= 10.0f;
      ++e;
    }
  } else {
    while (m < 1.0f) {
      m *= 10.0f;
      --e;
    }
  }
  const float d = negative ? std::floor(-m) : std::ceil(m);
  return d * static_cast<float>(std::pow(10.0, e));
}
