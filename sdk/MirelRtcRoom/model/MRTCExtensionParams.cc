/*
 * Compares watermarks by value, a list through its entries, so that equal content in separate
 * objects counts as equal.
 */
#include "sdk/MirelRtcRoom/model/MRTCExtensionParams.h"

bool MRTCWatermarkParam::isEqual(const MRTCWatermarkParam& other) const {
  if (this == &other) return true;
  if (!watermarkResource || !other.watermarkResource) return false;
  return watermarkType == other.watermarkType && rect == other.rect &&
         *watermarkResource == *other.watermarkResource && textSize == other.textSize &&
         textColor == other.textColor && strokeWidth == other.strokeWidth &&
         strokeColor == other.strokeColor;
}

bool MRTCWatermarkParams::isEqual(const MRTCWatermarkParams& other) const {
  if (this == &other) return true;
  // A missing list counts as length 0, so it equals an empty one, and the loop then never touches
  // the null pointer.
  const size_t n = params ? params->size() : 0;
  const size_t m = other.params ? other.params->size() : 0;
  if (n != m) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!(*params)[i].isEqual((*other.params)[i])) return false;
  }
  return true;
}
