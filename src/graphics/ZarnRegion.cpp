// ZarnRegion.cpp - region handles: counting, kind matching and the two-operand rules.
#include "graphics/ZarnRegion.h"

#include "graphics/ZarnRegionImplementation.h"

#include <utility>

namespace {

// Rank of the kinds for matching; 0 for a kind no conversion reaches.
int KindRank(uint32_t kind) {
  // Ranks order the conversions in MatchKinds: the lower-ranked operand takes the higher one's
  // kind, e.g. 'box2' (1) against 'hrgn' (3) sends the 'box2' operand through ConvertTo.
  switch (kind) {
    case kZarnRegionKindBox2:
      return 1;
    case kZarnRegionKindBoxs:
      return 2;
    case kZarnRegionKindHrgn:
      return 3;
    default:
      return 0;
  }
}

// The operand converted to the higher kind.
ZarnRegion ConvertTo(const ZarnRegion& region, uint32_t kind) {
  // Only called with a target of higher rank than the object's own kind, so the object is 'box2'
  // or 'boxs' here, and a 'boxs' object is only ever converted to 'hrgn'.
  const ZarnRegionImplementationBase* object = region.Get();
  if (object->GetKind() == kZarnRegionKindBox2) {
    const Box2i& box = static_cast<const ZarnRegionImplementationBox2i*>(object)->GetBox();
    return kind == kZarnRegionKindBoxs ? ZarnRegionImplementationBoxes::FromBox(box)
                                       : ZarnRegionImplementationHRGN::FromBox(box);
  }
  const ZarnRegionBoxList& boxes =
      static_cast<const ZarnRegionImplementationBoxes*>(object)->GetBoxes();
  return ZarnRegionImplementationHRGN::FromBoxes(boxes.data(), boxes.size());
}

bool IsNullOrEmpty(const ZarnRegion& region) {
  // A non-null handle whose object reports empty counts as null here, e.g. a 'box2' made from an
  // empty box.
  return region.IsNull() || region.Get()->IsEmpty();
}

// Union and Xor when an operand is null: the other one, when this one has nothing.
ZarnRegion EitherOperand(const ZarnRegion& a, const ZarnRegion& b) {
  // Reached when MatchKinds fails; if neither operand is null or empty, the result is the null
  // region.
  if (IsNullOrEmpty(a)) {
    return b;
  }
  if (IsNullOrEmpty(b)) {
    return a;
  }
  return ZarnRegion();
}

}  // namespace

ZarnRegion::ZarnRegion(const ZarnRegion& other) {
  // A failed TryAddRef leaves this handle null rather than pointing at an object it holds no
  // reference to.
  if (other.m_object != nullptr && other.m_object->TryAddRef()) {
    m_object = other.m_object;
  }
}

ZarnRegion::ZarnRegion(ZarnRegion&& other) noexcept
    : m_object(std::exchange(other.m_object, nullptr)) {}

ZarnRegion& ZarnRegion::operator=(const ZarnRegion& other) {
  ZarnRegionImplementationBase* added = nullptr;
  // The new reference is taken before the old one is released, so assigning a handle to itself
  // never drops the object's last reference in between.
  if (other.m_object != nullptr && other.m_object->TryAddRef()) {
    added = other.m_object;
  }
  ZarnRegionImplementationBase* old = std::exchange(m_object, added);
  if (old != nullptr) {
    old->Release();
  }
  return *this;
}

ZarnRegion& ZarnRegion::operator=(ZarnRegion&& other) noexcept {
  // Moving a handle onto itself leaves it as it was; otherwise other ends up null and this
  // handle's reference to its previous object is released.
  if (this != &other) {
    ZarnRegionImplementationBase* old =
        std::exchange(m_object, std::exchange(other.m_object, nullptr));
    if (old != nullptr) {
      old->Release();
    }
  }
  return *this;
}

ZarnRegion::~ZarnRegion() {
  if (m_object != nullptr) {
    m_object->Release();
  }
}

uint32_t ZarnRegion::GetKind() const {
  return m_object != nullptr ? m_object->GetKind() : 0;
}

ZarnRegion ZarnRegion::FromBox(const Box2i& box) {
  return ZarnRegionImplementationBox2i::Create(box);
}

// One box always becomes 'box2', keeping an empty or flagged box as it is; two or more are copied
// into a 'boxs' list unfiltered.
ZarnRegion ZarnRegion::FromRectangles(const std::vector<Box2i>& boxes) {
  if (boxes.empty()) {
    return ZarnRegion();
  }
  if (boxes.size() == 1) {
    return ZarnRegionImplementationBox2i::Create(boxes.front());
  }
  return ZarnRegionImplementationBoxes::Create(boxes);
}

ZarnRegion ZarnRegion::FromHRGN(HRGN region) {
  return ZarnRegionImplementationHRGN::Create(region);
}

bool ZarnRegion::MatchKinds(const ZarnRegion& a,
                            const ZarnRegion& b,
                            ZarnRegion& matchedA,
                            ZarnRegion& matchedB,
                            bool keepSingleRectangles) {
  if (a.IsNull() || b.IsNull()) {
    return false;
  }
  const uint32_t kindA = a.GetKind();
  const uint32_t kindB = b.GetKind();
  const int rankA = KindRank(kindA);
  const int rankB = KindRank(kindB);
  if (rankA == 0 || rankB == 0) {
    return false;
  }
  if (kindA == kindB) {
    // Union, Xor and Subtract pass false, so two single rectangles reach the list versions; the
    // 'box2' Xor and Subtract return null.
    if (kindA == kZarnRegionKindBox2 && !keepSingleRectangles) {
      matchedA = ConvertTo(a, kZarnRegionKindBoxs);
      matchedB = ConvertTo(b, kZarnRegionKindBoxs);
      return !matchedA.IsNull() && !matchedB.IsNull();
    }
    matchedA = a;
    matchedB = b;
    return true;
  }
  // Example: 'boxs' a (rank 2) and 'box2' b (rank 1) take the else branch, b becoming a one-box
  // list, or an empty list when b is flagged or has no area.
  if (rankA < rankB) {
    matchedA = ConvertTo(a, kindB);
    matchedB = b;
  } else {
    matchedA = a;
    matchedB = ConvertTo(b, kindA);
  }
  // A null output here comes from a failed conversion; the callers then use their null-operand
  // rules.
  return !matchedA.IsNull() && !matchedB.IsNull();
}

ZarnRegion ZarnRegion::Union(const ZarnRegion& a, const ZarnRegion& b) {
  ZarnRegion matchedA;
  ZarnRegion matchedB;
  if (!MatchKinds(a, b, matchedA, matchedB, false)) {
    return EitherOperand(a, b);
  }
  return matchedA.Get()->Union(*matchedB.Get());
}

ZarnRegion ZarnRegion::Xor(const ZarnRegion& a, const ZarnRegion& b) {
  ZarnRegion matchedA;
  ZarnRegion matchedB;
  if (!MatchKinds(a, b, matchedA, matchedB, false)) {
    return EitherOperand(a, b);
  }
  return matchedA.Get()->Xor(*matchedB.Get());
}

ZarnRegion ZarnRegion::Subtract(const ZarnRegion& a, const ZarnRegion& b) {
  ZarnRegion matchedA;
  ZarnRegion matchedB;
  if (!MatchKinds(a, b, matchedA, matchedB, false)) {
    // Empty a gives null, empty b gives a unchanged, and any other failure gives null.
    if (IsNullOrEmpty(a)) {
      return ZarnRegion();
    }
    return IsNullOrEmpty(b) ? a : ZarnRegion();
  }
  return matchedA.Get()->Subtract(*matchedB.Get());
}

ZarnRegion ZarnRegion::Intersect(const ZarnRegion& a, const ZarnRegion& b) {
  ZarnRegion matchedA;
  ZarnRegion matchedB;
  // True keeps two single rectangles as 'box2', intersected box against box.
  if (!MatchKinds(a, b, matchedA, matchedB, true)) {
    return ZarnRegion();
  }
  return matchedA.Get()->Intersect(*matchedB.Get());
}

ZarnRegion ZarnRegion::Offset(const ZarnRegion& a, Vector2i offset) {
  return a.IsNull() ? ZarnRegion() : a.Get()->Offset(offset);
}

ZarnRegion ZarnRegion::Inset(const ZarnRegion& a, Vector2i inset) {
  return a.IsNull() ? ZarnRegion() : a.Get()->Inset(inset);
}

Box2i ZarnRegion::GetBounds(const ZarnRegion& a) {
  return a.IsNull() ? Box2i::Empty() : a.Get()->GetBounds();
}

bool ZarnRegion::ContainsPoint(const ZarnRegion& a, Vector2i point) {
  return !a.IsNull() && a.Get()->ContainsPoint(point);
}

bool ZarnRegion::IsNonEmpty(const ZarnRegion& a) {
  return !a.IsNull() && !a.Get()->IsEmpty();
}

void ZarnRegion::GetRectangles(const ZarnRegion& a, std::vector<Box2i>& boxes) {
  if (a.IsNull()) {
    boxes.clear();
    return;
  }
  a.Get()->GetRectangles(boxes);
}

HRGN ZarnRegion::GetHRGN(ZarnRegion& a) {
  const uint32_t kind = a.GetKind();
  // An 'hrgn' handle is returned as is and a is left untouched.
  if (kind == kZarnRegionKindHrgn) {
    return static_cast<ZarnRegionImplementationHRGN*>(a.Get())->GetHandle();
  }
  ZarnRegion replacement;
  if (kind == kZarnRegionKindBox2 || kind == kZarnRegionKindBoxs) {
    replacement = ConvertTo(a, kZarnRegionKindHrgn);
  }
  // Null handles, unknown kinds and failed conversions all end up as an empty GDI region.
  if (replacement.IsNull()) {
    replacement = ZarnRegionImplementationHRGN::CreateEmpty();
  }
  a = std::move(replacement);
  // Null only when even the empty GDI region could not be created.
  return a.IsNull() ? nullptr : static_cast<ZarnRegionImplementationHRGN*>(a.Get())->GetHandle();
}
