// The fast decoder: each declaration compiled once into a plan that says, for every field of the
// vertex, which bytes of which vertex it comes from and how they are converted, run over many
// vertices at once, field by field. It gives bit for bit what the reference decoder gives.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "vertex/element_types.h"
#include "vertex/vertex_decoder.h"

namespace morvane {

namespace {

// Where a working value comes from, seen from the vertex being decoded.
enum class From : uint8_t {
  kConst,  // a constant the element type sets (0 or 1)
  kStart,  // never set by the declaration: the value it had before the block's first vertex
  kPrev,   // as the vertex found it (only while a plan is compiled)
  kF32,
  kU8,
  kI16,
};

struct Source {
  From from = From::kConst;
  uint8_t back = 0;     // vertices before the one decoded (kConst: the one that set it)
  uint8_t comp = 0;     // kStart and kPrev: which working value (0 to 5: x, y, z, w, t, b)
  uint16_t offset = 0;  // byte in the vertex
  float value = 0;      // kConst
};

// A tangent or binormal fraction: w * K1 from a source, or a working value (kStart or kPrev).
struct Fraction {
  bool from_w = false;
  Source w;
  Source held;
};

enum class Op : uint8_t { kKeep, kCopy, kNormal, kScale, kUv };

struct Field {
  Op op = Op::kKeep;
  Source a;
  Fraction frac;       // kUv
  double scale = 1.0;  // kScale and kUv
};

constexpr float LevVertex::*kFields[10] = {
    &LevVertex::px, &LevVertex::py, &LevVertex::pz, &LevVertex::nx, &LevVertex::ny,
    &LevVertex::nz, &LevVertex::u,  &LevVertex::v,  &LevVertex::lu, &LevVertex::lv};
enum : int { kPx, kPy, kPz, kNx, kNy, kNz, kU, kV, kLu, kLv };

struct Plan {
  Field field[10];
  uint32_t stride = 0;
  uint32_t reach = 0;  // the most vertices back any field looks
};

Source Bytes(From from, uint32_t offset) {
  Source s;
  s.from = from;
  s.offset = static_cast<uint16_t>(offset);
  return s;
}

Source Const(float value) {
  Source s;
  s.value = value;
  return s;
}

Source Held(From from, uint8_t comp) {
  Source s;
  s.from = from;
  s.comp = comp;
  return s;
}

// One vertex worked through symbolically: what each working value and field comes from.
struct Symbolic {
  Source comp[4];
  Fraction t, b;
  Field field[10];
};

Source SymbolicComponent(const CompSet& c, uint32_t at, const Source& held) {
  switch (c.from) {
    case CompFrom::kKeep:
      return held;
    case CompFrom::kZero:
      return Const(0.0f);
    case CompFrom::kOne:
      return Const(1.0f);
    case CompFrom::kF32:
      return Bytes(From::kF32, at + c.offset);
    case CompFrom::kU8:
      return Bytes(From::kU8, at + c.offset);
    case CompFrom::kI16:
      return Bytes(From::kI16, at + c.offset);
  }
  return held;
}

// The fields a texture coordinate sets, by its type's row.
void SymbolicTexcoord(const VertexElement& e, Symbolic& s) {
  TexcoordRead r = TexcoordOf(e.type, e.usage_index);
  int u = e.usage_index == 0 ? kU : kLu;
  switch (r.op) {
    case TexRead::kNone:
      return;
    case TexRead::kCopy:
      s.field[u] = Field{Op::kCopy, s.comp[0], {}, 1.0};
      s.field[u + 1] = Field{Op::kCopy, s.comp[1], {}, 1.0};
      return;
    case TexRead::kScale:
      s.field[u] = Field{Op::kScale, s.comp[0], {}, r.scale};
      s.field[u + 1] = Field{Op::kScale, s.comp[1], {}, r.scale};
      return;
    case TexRead::kUv:
      s.field[u] = Field{Op::kUv, s.comp[0], s.t, r.scale};
      s.field[u + 1] = Field{Op::kUv, s.comp[1], s.b, r.scale};
      return;
  }
}

// What the element's usage takes from the symbolic working values.
void SymbolicUsage(const VertexElement& e, Symbolic& s) {
  switch (e.usage) {
    case POSITION:
      for (int c = 0; c < 3; ++c) s.field[kPx + c] = Field{Op::kCopy, s.comp[c], {}, 1.0};
      break;
    case NORMAL:
      // Stored in reverse byte order: the third component is normal x.
      for (int c = 0; c < 3; ++c) s.field[kNx + c] = Field{Op::kNormal, s.comp[2 - c], {}, 1.0};
      break;
    case TEXCOORD:
      SymbolicTexcoord(e, s);
      break;
    case TANGENT:
      s.t = Fraction{true, s.comp[3], {}};
      break;
    case BINORMAL:
      s.b = Fraction{true, s.comp[3], {}};
      break;
    default:
      break;
  }
}

Symbolic WalkVertex(const VertexDeclaration& decl) {
  Symbolic s;
  for (uint8_t c = 0; c < 4; ++c) s.comp[c] = Held(From::kPrev, c);
  s.t.held = Held(From::kPrev, 4);
  s.b.held = Held(From::kPrev, 5);
  uint32_t at = 0;
  for (uint32_t i = 0; i < decl.n; ++i) {
    const VertexElement& e = decl.el[i];
    const ElementType& row = ElementRow(e.type);
    for (int c = 0; c < 4; ++c) s.comp[c] = SymbolicComponent(row.comp[c], at, s.comp[c]);
    at += row.size;
    SymbolicUsage(e, s);
  }
  return s;
}

// Replaces "as the vertex found it" by where the vertices before left it.
Source Resolve(const Symbolic& s, Source src, uint8_t back);

Fraction ResolveFraction(const Symbolic& s, const Fraction& f, uint8_t back) {
  if (f.from_w) {
    Fraction made{true, Resolve(s, f.w, back), {}};
    // Made `back` vertices before: a block's first vertices still see the fraction they enter
    // it with, whatever w it would be made from.
    made.w.back = std::max(made.w.back, back);
    return made;
  }
  if (f.held.from != From::kPrev) return f;
  const Fraction& left = f.held.comp == 4 ? s.t : s.b;
  if (!left.from_w) return Fraction{false, {}, Held(From::kStart, f.held.comp)};
  return ResolveFraction(s, left, static_cast<uint8_t>(back + 1));
}

Source Resolve(const Symbolic& s, Source src, uint8_t back) {
  switch (src.from) {
    case From::kConst:
      // A constant that an earlier vertex set is not yet set in the block's first vertices:
      // they see what they enter the block with, so the plan must reach back that far.
      src.back = back;
      return src;
    case From::kStart:
      return src;
    case From::kPrev: {
      const Source& left = s.comp[src.comp];
      if (left.from == From::kPrev) return Held(From::kStart, src.comp);
      return Resolve(s, left, static_cast<uint8_t>(back + 1));
    }
    default:
      src.back = static_cast<uint8_t>(src.back + back);
      return src;
  }
}

Plan Compile(const VertexDeclaration& decl) {
  Symbolic s = WalkVertex(decl);
  Plan plan;
  plan.stride = decl.stride;
  for (int f = 0; f < 10; ++f) {
    Field field = s.field[f];
    field.a = Resolve(s, field.a, 0);
    if (field.op == Op::kUv) {
      field.frac = ResolveFraction(s, field.frac, 0);
      if (field.frac.from_w) plan.reach = std::max<uint32_t>(plan.reach, field.frac.w.back);
    }
    plan.reach = std::max<uint32_t>(plan.reach, field.a.back);
    plan.field[f] = field;
  }
  return plan;
}

float Component(const WorkingValues& v, uint8_t comp) {
  const float c[6] = {v.x, v.y, v.z, v.w, v.t, v.b};
  return c[comp];
}

// The batch of vertices to decode, with the bytes of up to `reach` vertices before it.
struct Batch {
  const uint8_t* bytes;  // of vertex 0 of the batch; earlier vertices lie before it
  uint32_t stride;
  uint32_t n;
  const WorkingValues* start;
};

// A value of the given kind at `p`, as a float.
template <From kFrom>
float LoadAt(const uint8_t* p) {
  if constexpr (kFrom == From::kF32) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
  } else if constexpr (kFrom == From::kU8) {
    return *p;
  } else {
    int16_t i;
    std::memcpy(&i, p, 2);
    return i;
  }
}

template <From kFrom>
float Load(const Batch& b, const Source& s, uint32_t k) {
  return LoadAt<kFrom>(b.bytes + (ptrdiff_t{k} - s.back) * ptrdiff_t{b.stride} + s.offset);
}

uint8_t Byte(const Batch& b, const Source& s, uint32_t k) {
  return b.bytes[(ptrdiff_t{k} - s.back) * ptrdiff_t{b.stride} + s.offset];
}

float Value(const Batch& b, const Source& s, uint32_t k) {
  switch (s.from) {
    case From::kF32:
      return Load<From::kF32>(b, s, k);
    case From::kU8:
      return Load<From::kU8>(b, s, k);
    case From::kI16:
      return Load<From::kI16>(b, s, k);
    case From::kStart:
      return Component(*b.start, s.comp);
    default:
      return s.value;
  }
}

float FractionValue(const Batch& b, const Fraction& f, uint32_t k) {
  if (!f.from_w) return Component(*b.start, f.held.comp);
  return static_cast<float>(double{Value(b, f.w, k)} * double{kK1});
}

// One field over the batch; the loop is chosen once, outside it, by the field's source.
template <From kFrom, typename Convert>
void Fill(const Batch& b, const Source& s, float LevVertex::*field, LevVertex* out, Convert c) {
  for (uint32_t k = 0; k < b.n; ++k) out[k].*field = c(Load<kFrom>(b, s, k));
}

template <typename Convert>
void FillFrom(const Batch& b, const Source& s, float LevVertex::*field, LevVertex* out, Convert c) {
  switch (s.from) {
    case From::kF32:
      Fill<From::kF32>(b, s, field, out, c);
      break;
    case From::kU8:
      Fill<From::kU8>(b, s, field, out, c);
      break;
    case From::kI16:
      Fill<From::kI16>(b, s, field, out, c);
      break;
    default: {
      float v = c(Value(b, s, 0));
      for (uint32_t k = 0; k < b.n; ++k) out[k].*field = v;
      break;
    }
  }
}

struct ByteTables {
  float normal[256];    // (b - 127.5) * K2
  float fraction[256];  // b * K1
};

const ByteTables& Tables() {
  static const ByteTables tables = [] {
    ByteTables t;
    for (int b = 0; b < 256; ++b) {
      t.normal[b] = static_cast<float>((double{static_cast<float>(b)} - 127.5) * double{kK2});
      t.fraction[b] = static_cast<float>(double{static_cast<float>(b)} * double{kK1});
    }
    return t;
  }();
  return tables;
}

// Every row that adds a fraction scales by kUvScale, which the loops below take as a constant.
static_assert([] {
  for (const ElementType& row : kElementTypes) {
    for (const TexcoordRead& r : row.texcoord) {
      if (r.op == TexRead::kUv && r.scale != kUvScale) return false;
    }
  }
  return true;
}());

float Uv(float x, float frac) {
  return static_cast<float>((double{x} + double{frac}) * kUvScale);
}

// A first texture coordinate of type SHORT2 and its fraction, each source's loop chosen once.
template <From kX>
void FillUv(const Batch& b, const Field& f, float LevVertex::*field, LevVertex* out) {
  const Source& x = f.a;
  const Fraction& frac = f.frac;
  if (frac.from_w && frac.w.from == From::kU8) {
    const float* table = Tables().fraction;
    for (uint32_t k = 0; k < b.n; ++k) {
      out[k].*field = Uv(Load<kX>(b, x, k), table[Byte(b, frac.w, k)]);
    }
  } else if (frac.from_w && frac.w.from == From::kI16) {
    for (uint32_t k = 0; k < b.n; ++k) {
      out[k].*field = Uv(Load<kX>(b, x, k), FractionValue(b, frac, k));
    }
  } else if (frac.from_w && frac.w.from == From::kF32) {
    for (uint32_t k = 0; k < b.n; ++k) {
      out[k].*field = Uv(Load<kX>(b, x, k), FractionValue(b, frac, k));
    }
  } else {
    float fixed = FractionValue(b, frac, 0);
    for (uint32_t k = 0; k < b.n; ++k) out[k].*field = Uv(Load<kX>(b, x, k), fixed);
  }
}

// Neighbouring fields that share their operation and their kind of source (a position's three
// coordinates, a normal's, a pair of texture coordinates) in one loop rather than one each: the
// loop's cost is shared and each vertex's bytes are read together.
template <uint32_t N>
struct Group {
  const uint8_t* at[N];  // the bytes of each field's source in the batch's vertex 0
  float LevVertex::*field[N];
};

template <uint32_t N>
Group<N> MakeGroup(const Batch& b, const Field* f, float LevVertex::*const* fields) {
  Group<N> g;
  for (uint32_t i = 0; i < N; ++i) {
    g.at[i] = b.bytes - ptrdiff_t{f[i].a.back} * ptrdiff_t{b.stride} + f[i].a.offset;
    g.field[i] = fields[i];
  }
  return g;
}

template <uint32_t N, From kFrom, typename Convert>
void FillGroup(const Batch& b, const Group<N>& g, LevVertex* out, Convert c) {
  for (uint32_t k = 0; k < b.n; ++k) {
    size_t at = size_t{k} * b.stride;
    for (uint32_t i = 0; i < N; ++i) out[k].*g.field[i] = c(LoadAt<kFrom>(g.at[i] + at));
  }
}

template <uint32_t N, typename Convert>
void FillGroupFrom(const Batch& b, const Field* f, float LevVertex::*const* fields, LevVertex* out,
                   Convert c) {
  Group<N> g = MakeGroup<N>(b, f, fields);
  switch (f[0].a.from) {
    case From::kF32:
      FillGroup<N, From::kF32>(b, g, out, c);
      break;
    case From::kU8:
      FillGroup<N, From::kU8>(b, g, out, c);
      break;
    default:
      FillGroup<N, From::kI16>(b, g, out, c);
      break;
  }
}

template <uint32_t N>
void FillNormals(const Batch& b, const Field* f, float LevVertex::*const* fields, LevVertex* out) {
  Group<N> g = MakeGroup<N>(b, f, fields);
  const float* table = Tables().normal;
  for (uint32_t k = 0; k < b.n; ++k) {
    size_t at = size_t{k} * b.stride;
    for (uint32_t i = 0; i < N; ++i) out[k].*g.field[i] = table[g.at[i][at]];
  }
}

// A SHORT2 first texture coordinate pair whose fractions both come from a D3DCOLOR's w.
void FillUvPair(const Batch& b, const Field* f, float LevVertex::*const* fields, LevVertex* out) {
  Group<2> g = MakeGroup<2>(b, f, fields);
  const uint8_t* w[2];
  for (uint32_t i = 0; i < 2; ++i) {
    w[i] = b.bytes - ptrdiff_t{f[i].frac.w.back} * ptrdiff_t{b.stride} + f[i].frac.w.offset;
  }
  const float* table = Tables().fraction;
  for (uint32_t k = 0; k < b.n; ++k) {
    size_t at = size_t{k} * b.stride;
    for (uint32_t i = 0; i < 2; ++i) {
      out[k].*g.field[i] = Uv(LoadAt<From::kI16>(g.at[i] + at), table[w[i][at]]);
    }
  }
}

bool FromBytes(const Source& s) {
  return s.from == From::kF32 || s.from == From::kU8 || s.from == From::kI16;
}

// Whether fields f .. f + n - 1 can run as one group.
bool Groupable(const Field* f, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (f[i].op != f[0].op || f[i].a.from != f[0].a.from || !FromBytes(f[i].a)) return false;
    if (f[i].op == Op::kScale && f[i].scale != f[0].scale) return false;
    if (f[i].op == Op::kUv &&
        !(f[i].a.from == From::kI16 && f[i].frac.from_w && f[i].frac.w.from == From::kU8)) {
      return false;
    }
  }
  return f[0].op != Op::kKeep && (f[0].op != Op::kUv || n == 2);
}

template <uint32_t N>
void RunGroup(const Batch& b, const Field* f, float LevVertex::*const* fields, LevVertex* out) {
  switch (f[0].op) {
    case Op::kCopy:
      FillGroupFrom<N>(b, f, fields, out, [](float v) { return v; });
      break;
    case Op::kNormal:
      if (f[0].a.from == From::kU8) {
        FillNormals<N>(b, f, fields, out);
      } else {
        FillGroupFrom<N>(b, f, fields, out, [](float v) {
          return static_cast<float>((double{v} - 127.5) * double{kK2});
        });
      }
      break;
    case Op::kScale: {
      double scale = f[0].scale;
      FillGroupFrom<N>(b, f, fields, out,
                       [scale](float v) { return static_cast<float>(double{v} * scale); });
      break;
    }
    case Op::kUv:
      if constexpr (N == 2) FillUvPair(b, f, fields, out);
      break;
    case Op::kKeep:
      break;
  }
}

void RunField(const Batch& b, const Field& f, float LevVertex::*field, float unset,
              LevVertex* out) {
  switch (f.op) {
    case Op::kKeep:
      for (uint32_t k = 0; k < b.n; ++k) out[k].*field = unset;
      break;
    case Op::kCopy:
      FillFrom(b, f.a, field, out, [](float v) { return v; });
      break;
    case Op::kNormal:
      if (f.a.from == From::kU8) {
        const float* table = Tables().normal;
        for (uint32_t k = 0; k < b.n; ++k) {
          out[k].*field = table[Byte(b, f.a, k)];
        }
      } else {
        FillFrom(b, f.a, field, out,
                 [](float v) { return static_cast<float>((double{v} - 127.5) * double{kK2}); });
      }
      break;
    case Op::kScale: {
      double scale = f.scale;
      FillFrom(b, f.a, field, out,
               [scale](float v) { return static_cast<float>(double{v} * scale); });
      break;
    }
    case Op::kUv:
      switch (f.a.from) {
        case From::kI16:
          FillUv<From::kI16>(b, f, field, out);
          break;
        case From::kF32:
          FillUv<From::kF32>(b, f, field, out);
          break;
        case From::kU8:
          FillUv<From::kU8>(b, f, field, out);
          break;
        default:
          for (uint32_t k = 0; k < b.n; ++k) {
            out[k].*field = Uv(Value(b, f.a, k), FractionValue(b, f.frac, k));
          }
          break;
      }
      break;
  }
}

// Whether a field takes the same value in every vertex: it reads no byte of them.
bool Constant(const Field& f) {
  if (f.op == Op::kKeep) return true;
  if (FromBytes(f.a)) return false;
  return f.op != Op::kUv || !f.frac.from_w || !FromBytes(f.frac.w);
}

float Unset(int field) {
  return field == kNx ? kNormalMarker : 0.0f;
}

bool SameElements(const VertexDeclaration& a, const VertexDeclaration& b) {
  if (a.n != b.n || a.stride != b.stride) return false;
  for (uint32_t i = 0; i < a.n; ++i) {
    const VertexElement& x = a.el[i];
    const VertexElement& y = b.el[i];
    if (x.type != y.type || x.method != y.method || x.usage != y.usage ||
        x.usage_index != y.usage_index) {
      return false;
    }
  }
  return true;
}

// The plan of the declaration this thread decoded last, which the next record most often shares
// (every record of a block does), compiled again only when the declaration changes.
const Plan& PlanFor(const VertexDeclaration& decl) {
  thread_local VertexDeclaration last;
  thread_local Plan plan;
  thread_local bool compiled = false;
  if (!compiled || !SameElements(last, decl)) {
    plan = Compile(decl);
    last = decl;
    compiled = true;
  }
  return plan;
}

// Small enough that a batch's bytes and vertices stay in the first-level cache while each group
// of fields passes over them.
constexpr uint32_t kBatch = 256;

}  // namespace

void DecodePacked(const VertexSource& src, uint32_t from, uint32_t n, LevVertex* out) {
  const VertexDeclaration& decl = src.decl;
  Cursor all(src.data, src.size);
  uint32_t first = src.first + from;  // in the block
  WorkingValues state = StateAt(decl, all, src.start, first);
  const Plan& plan = PlanFor(decl);
  // The first vertices may look back past `first`: they are decoded one by one, carrying the
  // working values; the rest look back only within the bytes staged with them.
  uint32_t head = std::min(n, plan.reach);
  DecodeVertices(decl, all.window(size_t{first} * decl.stride, size_t{head} * decl.stride), head,
                 state, out);
  // Every vertex starts as the fields that are the same in all of them; the others are filled
  // over the batch a group at a time.
  bool constant[10];
  bool any_constant = false;
  LevVertex proto{};
  Batch none{nullptr, decl.stride, 1, &src.start};
  for (int f = 0; f < 10; ++f) {
    constant[f] = Constant(plan.field[f]);
    if (constant[f]) RunField(none, plan.field[f], kFields[f], Unset(f), &proto);
    any_constant = any_constant || constant[f];
  }
  std::vector<uint8_t> staged;
  for (uint32_t done = head; done < n;) {
    uint32_t count = std::min(kBatch, n - done);
    size_t from = size_t{first} + done - plan.reach;
    size_t bytes = (size_t{count} + plan.reach) * decl.stride;
    staged.resize(bytes);
    all.window(from * decl.stride, bytes).bytes(staged.data(), bytes);
    Batch b{staged.data() + size_t{plan.reach} * decl.stride, decl.stride, count, &src.start};
    LevVertex* dst = out + done;
    if (any_constant) std::fill_n(dst, count, proto);
    for (int f = 0; f < 10;) {
      int span = f == kPx || f == kNx ? 3 : f == kU || f == kLu ? 2 : 1;
      if (span == 3 && Groupable(plan.field + f, 3)) {
        RunGroup<3>(b, plan.field + f, kFields + f, dst);
      } else if (span == 2 && Groupable(plan.field + f, 2)) {
        RunGroup<2>(b, plan.field + f, kFields + f, dst);
      } else {
        if (!constant[f]) RunField(b, plan.field[f], kFields[f], Unset(f), dst);
        span = 1;
      }
      f += span;
    }
    done += count;
  }
  if (src.tree) {
    for (uint32_t k = 0; k < n; ++k) TransformVertex(src.xform, out[k]);
  }
}

}  // namespace morvane
