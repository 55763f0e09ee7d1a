#include "vertex_layouts.h"

namespace morvane::mklevel {

namespace {

// The combinations the encoder has values for. It leaves out what would decode with a message
// and what would read a working value that an earlier element left behind (a SHORT2 keeps z
// and w, which a position, a normal, a tangent and a binormal read).
constexpr bool Encodable(const LayoutElement& e) {
  bool any = TypeBytes(e.type) != 0;
  bool no_short2 = any && e.type != kShort2;
  switch (e.usage) {
    case kPosition:
      return e.type == kFloat2 || e.type == kFloat3 || e.type == kShort4;
    case kNormal:
    case kTangent:
    case kBinormal:
      return no_short2 && e.type != kFloat2;
    case kTexcoord:
      if (e.usage_index == 0) return e.type == kFloat2 || e.type == kShort2 || e.type == kShort4;
      return e.usage_index == 1 && e.type == kShort2;
    case kColor:
      return any;
    default:
      return false;
  }
}

constexpr bool TableIsSound() {
  for (const Layout& l : kLayouts) {
    if (l.n == 0 || l.n > kMaxLayoutElements) return false;
    int positions = 0;
    for (uint32_t i = 0; i < l.n; ++i) {
      if (!Encodable(l.el[i])) return false;
      positions += l.el[i].usage == kPosition;
    }
    for (uint32_t i = l.n; i < kMaxLayoutElements; ++i)
      if (l.el[i].type != 0) return false;  // an element the count leaves out
    if (positions != 1) return false;
  }
  return true;
}
static_assert(TableIsSound(), "every layout needs one position and only encodable elements");

struct Named {
  uint8_t value;
  const char* name;
};

constexpr Named kTypeNames[] = {
    {kFloat2, "FLOAT2"}, {kFloat3, "FLOAT3"}, {kD3dColor, "D3DCOLOR"},
    {kShort2, "SHORT2"}, {kShort4, "SHORT4"},
};
constexpr Named kUsageNames[] = {
    {kPosition, "POSITION"}, {kNormal, "NORMAL"},     {kTexcoord, "TEXCOORD"},
    {kTangent, "TANGENT"},   {kBinormal, "BINORMAL"}, {kColor, "COLOR"},
};

const char* NameOf(std::span<const Named> names, uint8_t value) {
  for (const Named& n : names)
    if (n.value == value) return n.name;
  return "?";
}

}  // namespace

uint32_t FindLayout(std::string_view name) {
  for (uint32_t i = 0; i < kLayoutCount; ++i)
    if (name == kLayouts[i].name) return i;
  return kLayoutCount;
}

std::string DescribeLayout(const Layout& layout) {
  std::string s;
  for (uint32_t i = 0; i < layout.n; ++i) {
    const LayoutElement& e = layout.el[i];
    if (i) s += ", ";
    s += NameOf(kTypeNames, e.type);
    s += ' ';
    s += NameOf(kUsageNames, e.usage);
    if (e.usage == kTexcoord || e.usage_index != 0) s += static_cast<char>('0' + e.usage_index);
  }
  return s;
}

}  // namespace morvane::mklevel
