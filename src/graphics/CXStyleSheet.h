// CXStyleSheet.h - style sheets: which style properties apply to an element, by class name.
//
// A sheet answers a query (the class names an element is styled under) with a value map from
// property name to typed value. Sheets are immutable once made and shared by counted
// references; queries and answers are short-lived values of one lookup. GUI thread.
#pragma once

#include "graphics/CXColor.h"
#include "datanodes/DNData.h"
#include "datanodes/DNRef.h"
#include "concurrency/CXSmallObjectStlAllocator.h"
#include "foundation/CXRefPtr.h"
#include "foundation/CXString.h"
#include "foundation/DynamicReferenceCount.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <utility>

class CXStyleSheet : public DynamicReferenceCount {
 public:
  // The class names an element is styled under. Implementations that carry more (the
  // appearance query) derive from it.
  class Query {
   public:
    Query();
    virtual ~Query();
    Query(const Query&) = default;
    Query& operator=(const Query&) = default;

    void AddName(const CXString& name) { m_names.insert(name); }
    // Exact: same length and bytes, so "Desktop" is not "desktop".
    bool Contains(const CXString& name) const { return m_names.count(name) != 0; }

   private:
    struct NameHash {
      size_t operator()(const CXString& name) const {
        return HashStringData(name.GetData(), name.GetLength());
      }
    };
    std::unordered_set<CXString, NameHash> m_names;
  };

  // Property name to typed value, ordered by the bytes of the names. A value type: copies
  // share names and payloads.
  class ValueMap {
   public:
    // Each getter finds the name exactly and gives the default when it is missing or its
    // value does not convert.
    float GetFloat(const CXString& name, float defaultValue) const;
    int32_t GetInt(const CXString& name) const;
    bool GetBool(const CXString& name) const;
    CXString GetString(const CXString& name, const CXString& defaultValue) const;
    // Only a value that converts to the 16-byte colour struct counts.
    CXColor GetColor(const CXString& name, const CXColor& defaultValue) const;
    bool HasKey(const CXString& name) const { return m_entries.count(name) != 0; }
    // The stored value, or null; valid until the map changes.
    const DNData* Find(const CXString& name) const;

    // Setters insert a missing name and replace an existing value.
    void Set(const CXString& name, DNData value) { m_entries[name] = std::move(value); }
    void SetColor(const CXString& name, const CXColor& color);
    void SetTrue(const CXString& name) { Set(name, DNData::FromBool(true)); }

    // Every entry of other replaces or joins this map's: the later map wins.
    void Overlay(const ValueMap& other);

    size_t GetCount() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }

    // The children of a value, first to last: each key as text (empty when it does not
    // convert) names the child's data; a later duplicate replaces an earlier one, and a
    // folder child gives empty data.
    static ValueMap FromDNValue(DNValueRef value);

   private:
    struct NameLess {
      bool operator()(const CXString& a, const CXString& b) const { return a.Less(b); }
    };
    // Nodes from the calling thread's small-object cache.
    std::map<CXString,
             DNData,
             NameLess,
             CXSmallObjectStlAllocator<std::pair<const CXString, DNData>>>
        m_entries;
  };

  // The properties that apply to the query's element: a new map each time.
  virtual ValueMap Lookup(const Query& query) const = 0;
  // Whether the sheet can answer nothing at all, whatever the query.
  virtual bool IsEmpty() const = 0;

 protected:
  CXStyleSheet() = default;
  ~CXStyleSheet() override = default;
};

// The same map for every query.
class CXStyleSheetConstant final : public CXStyleSheet {
 public:
  explicit CXStyleSheetConstant(ValueMap values) : m_values(std::move(values)) {}

  ValueMap Lookup(const Query& query) const override;
  bool IsEmpty() const override { return m_values.IsEmpty(); }

 private:
  ~CXStyleSheetConstant() override = default;

  const ValueMap m_values;
};

// The first sheet's answer overlaid by the second's: the later sheet wins for every name both
// answer. Cascades nest.
class CXStyleSheetCascade final : public CXStyleSheet {
 public:
  // No cascade where one side adds nothing: a null first gives the second, an empty second
  // gives the first. The second must not be null.
  static CXRefPtr<CXStyleSheet> Make(const CXRefPtr<CXStyleSheet>& first,
                                     const CXRefPtr<CXStyleSheet>& second);

  ValueMap Lookup(const Query& query) const override;
  bool IsEmpty() const override { return false; }

 private:
  CXStyleSheetCascade(CXRefPtr<CXStyleSheet> first, CXRefPtr<CXStyleSheet> second)
      : m_first(std::move(first)), m_second(std::move(second)) {}
  ~CXStyleSheetCascade() override = default;

  const CXRefPtr<CXStyleSheet> m_first;   // Never null.
  const CXRefPtr<CXStyleSheet> m_second;  // Never null.
};

// Answers nothing.
class CXStyleSheetEmpty final : public CXStyleSheet {
 public:
  CXStyleSheetEmpty() = default;

  ValueMap Lookup(const Query& query) const override;
  bool IsEmpty() const override { return true; }

 private:
  ~CXStyleSheetEmpty() override = default;
};
