#pragma once
// An ordered list of owned values, as one trigger cycle delivers them; an entry may be
// null (a record without value).
//
// A cycle mostly carries a single record, so the first kInlineCount entries live
// inside the list and such a cycle costs no allocation for its list. A list that grows
// beyond them moves every entry to the heap and keeps them there. Either way the
// entries are contiguous, from data() to data() + size(), in the order they were added;
// growing may move them, so pointers into the list last only until the next push_back.
//
// The list owns its entries alone: it moves but does not copy, and a list moved from
// is empty. Its values go with it when it is destroyed.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "ObjectLib/Values/KValue.h"

class KValueList {
 public:
  using value_type = std::unique_ptr<KValue>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  static constexpr std::size_t kInlineCount = 1;

  KValueList() noexcept = default;
  KValueList(KValueList&& source) noexcept { TakeOver(source); }
  KValueList& operator=(KValueList&& source) noexcept {
    if (this != &source) {
      Release();
      TakeOver(source);
    }
    return *this;
  }
  KValueList(const KValueList&) = delete;
  KValueList& operator=(const KValueList&) = delete;
  ~KValueList() = default;

  // Room for `count` entries without a further allocation; none while they fit inside.
  void reserve(std::size_t count) {
    if (count > kInlineCount) m_heap.reserve(count);
  }
  void push_back(value_type value) {
    if (!m_heap.empty()) {
      m_heap.push_back(std::move(value));
    } else if (m_inlineSize < kInlineCount) {
      m_inline[m_inlineSize++] = std::move(value);
    } else {
      MoveToHeap();
      m_heap.push_back(std::move(value));
    }
  }

  std::size_t size() const { return m_heap.empty() ? m_inlineSize : m_heap.size(); }
  bool empty() const { return size() == 0; }
  value_type* data() { return m_heap.empty() ? m_inline : m_heap.data(); }
  const value_type* data() const { return m_heap.empty() ? m_inline : m_heap.data(); }

  // The caller keeps index below size(); front and back need an entry.
  value_type& operator[](std::size_t index) { return data()[index]; }
  const value_type& operator[](std::size_t index) const { return data()[index]; }
  value_type& front() { return data()[0]; }
  const value_type& front() const { return data()[0]; }
  value_type& back() { return data()[size() - 1]; }
  const value_type& back() const { return data()[size() - 1]; }

  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }

 private:
  // The heap holds entries only once the inline ones have gone there: while it is
  // empty (even with capacity reserved) the entries are the inline ones.
  void MoveToHeap() {
    m_heap.reserve(kInlineCount + 1);
    for (std::size_t i = 0; i < m_inlineSize; ++i) m_heap.push_back(std::move(m_inline[i]));
    m_inlineSize = 0;
  }
  void Release() noexcept {
    for (std::size_t i = 0; i < m_inlineSize; ++i) m_inline[i].reset();
    m_inlineSize = 0;
    m_heap.clear();
  }
  void TakeOver(KValueList& source) noexcept {
    for (std::size_t i = 0; i < source.m_inlineSize; ++i) m_inline[i] = std::move(source.m_inline[i]);
    m_inlineSize = std::exchange(source.m_inlineSize, 0);
    m_heap = std::move(source.m_heap);
    source.m_heap.clear();
  }

  value_type m_inline[kInlineCount];
  std::size_t m_inlineSize = 0;
  std::vector<value_type> m_heap;
};
