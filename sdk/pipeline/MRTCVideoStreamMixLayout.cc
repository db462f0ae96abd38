/*
 * Computes tile rectangles as fractions of the picture. Each layout first asks commonRect for the
 * shared cases and applies its own geometry only when that returns false; mixCount and maxCount
 * must be set beforehand, as both start at 0.
 */
#include "sdk/pipeline/MRTCVideoStreamMixLayout.h"

std::shared_ptr<MRTCVideoStreamMixLayout> MRTCVideoStreamMixLayout::newLayoutWithType(int64_t type) {
  switch (type) {
    case 1: return std::make_shared<MRTCVideoStreamMixPasTileLayout>();
    case 2: return std::make_shared<MRTCVideoStreamMixTileLayout>();
    default: return std::make_shared<MRTCVideoStreamMixPIPLayout>();
  }
}

bool MRTCVideoStreamMixLayout::commonRect(uint64_t index, MRTCRect* rect) const {
  if (mixCount_ < index || index >= maxCount_) {
    *rect = {};
    return true;
  }
  if (mixCount_ == 1) {
    *rect = {0, 0, 1, 1};
    return true;
  }
  // A maxCount_ of 1 would make smallSide divide by zero.
  if (maxCount_ < 2) {  // no room for small tiles
    *rect = {};
    return true;
  }
  return false;
}

double MRTCVideoStreamMixLayout::smallSide() const { return double(1.0f / float(maxCount() - 1)); }

MRTCRect MRTCVideoStreamMixPIPLayout::videoMixLayoutAtIndex(uint64_t index) const {
  MRTCRect r;
  if (commonRect(index, &r)) return r;
  if (index == 0) return {0, 0, 1, 1};
  const double s = smallSide();
  // With maxCount 5, s is 0.25: index 1 sits at x 0.75 and index 4 at x 0.
  return {1 - double(index) * s, 1 - s, s, s};
}

MRTCRect MRTCVideoStreamMixPasTileLayout::videoMixLayoutAtIndex(uint64_t index) const {
  MRTCRect r;
  if (commonRect(index, &r)) return r;
  const double s = smallSide();
  if (index == 0) return {0, 0, 1 - s, 1};
  // With maxCount 5, index 4 sits at x 0.75, y 0.75.
  return {1 - s, double(index - 1) * s, s, s};
}

MRTCRect MRTCVideoStreamMixTileLayout::videoMixLayoutAtIndex(uint64_t index) const {
  MRTCRect r;
  if (commonRect(index, &r)) return r;
  const uint64_t n = mixCount();
  // Three rows of two hold six users; beyond that every position gets the zero rectangle. Five
  // users also take three rows, so index 4 lands at x 0, y 2/3.
  if (n > 6) return {};
  const int rows = n < 3 ? 1 : (n < 5 ? 2 : 3);
  const double h = double(1.0f / float(rows));
  return {double(index % 2) * 0.5, double(index / 2) * h, 0.5, h};
}
