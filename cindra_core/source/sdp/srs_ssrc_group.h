/*
 * Holds a grouping semantic and its SSRCs in the order they are written; equality respects that
 * order, so {1, 2} differs from {2, 1}.
 */
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// One a=ssrc-group line ("FID", "FEC-FR", "SIM", ...).
class SrsSSRCGroup {
 public:
  SrsSSRCGroup() = default;
  SrsSSRCGroup(std::string semantic_value, std::vector<uint32_t> members)
      : semantic(std::move(semantic_value)), ssrcs(std::move(members)) {}
  virtual ~SrsSSRCGroup() = default;

  int encode(std::ostream& os) const;

  bool operator==(const SrsSSRCGroup&) const = default;

  std::string semantic;
  std::vector<uint32_t> ssrcs;
};
