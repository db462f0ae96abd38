#pragma once

#include <cstdint>
#include <memory>

#include "sdk/MirelRtcRoom/model/MRTCExtensionParams.h"

// Where each mixed user goes in the composed picture: one rectangle per position, in fractions
// of the picture's width and height. Value-like; used under the mix node's lock.
class MRTCVideoStreamMixLayout {
 public:
  virtual ~MRTCVideoStreamMixLayout() = default;

  // 0 picture in picture, 1 one large tile with a strip, 2 two-column grid; any other value PIP.
  static std::shared_ptr<MRTCVideoStreamMixLayout> newLayoutWithType(int64_t type);

  // The zero rectangle in the base class.
  virtual MRTCRect videoMixLayoutAtIndex(uint64_t index) const { return {}; }

  uint64_t mixCount() const { return mixCount_; }
  void setMixCount(uint64_t count) { mixCount_ = count; }
  uint64_t maxCount() const { return maxCount_; }
  void setMaxCount(uint64_t count) { maxCount_ = count; }

 protected:
  // The rules every layout shares; false when the subclass decides.
  bool commonRect(uint64_t index, MRTCRect* rect) const;
  // 1 / (maxCount - 1) in single precision, widened.
  double smallSide() const;

 private:
  uint64_t mixCount_ = 0;
  uint64_t maxCount_ = 0;
};

// Position 0 fills the picture, the others are small squares along the bottom edge from the right.
class MRTCVideoStreamMixPIPLayout : public MRTCVideoStreamMixLayout {
 public:
  MRTCRect videoMixLayoutAtIndex(uint64_t index) const override;
};

// Position 0 is a large tile, the others a column of small tiles on the right.
class MRTCVideoStreamMixPasTileLayout : public MRTCVideoStreamMixLayout {
 public:
  MRTCRect videoMixLayoutAtIndex(uint64_t index) const override;
};

// Two columns, one to three rows by the number of users.
class MRTCVideoStreamMixTileLayout : public MRTCVideoStreamMixLayout {
 public:
  MRTCRect videoMixLayoutAtIndex(uint64_t index) const override;
};
