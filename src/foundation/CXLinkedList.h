// CXLinkedList.h - an intrusive doubly linked list and its node.
//
// A node lives inside the object it links (its owner) and knows the list it is
// in. Neither type locks: the list's owner names the lock that guards it.
#pragma once

template <class T>
class CXLinkedList;

template <class T>
class CXLinkedListNode {
 public:
  explicit CXLinkedListNode(T* owner) : m_owner(owner) {}
  // Unlinking is the owner's job, under its lock; a linked node must not die.
  ~CXLinkedListNode() = default;

  CXLinkedListNode(const CXLinkedListNode&) = delete;
  CXLinkedListNode& operator=(const CXLinkedListNode&) = delete;

  CXLinkedListNode* Previous() const { return m_previous; }
  CXLinkedListNode* Next() const { return m_next; }
  CXLinkedList<T>* List() const { return m_list; }  // Null when not linked.
  T* Owner() const { return m_owner; }
  bool IsLinked() const { return m_list != nullptr; }

 private:
  friend class CXLinkedList<T>;

  CXLinkedListNode* m_previous = nullptr;
  CXLinkedListNode* m_next = nullptr;
  CXLinkedList<T>* m_list = nullptr;
  T* m_owner;
};

template <class T>
class CXLinkedList {
 public:
  using Node = CXLinkedListNode<T>;

  CXLinkedList() = default;
  CXLinkedList(const CXLinkedList&) = delete;
  CXLinkedList& operator=(const CXLinkedList&) = delete;

  bool IsEmpty() const { return m_first == nullptr; }
  Node* First() const { return m_first; }
  Node* Last() const { return m_last; }

  // `node` must not be in a list.
  void PushFront(Node* node) {
    node->m_previous = nullptr;
    node->m_next = m_first;
    if (m_first != nullptr) {
      m_first->m_previous = node;
    } else {
      m_last = node;
    }
    m_first = node;
    node->m_list = this;
  }

  // `node` must not be in a list.
  void PushBack(Node* node) {
    node->m_next = nullptr;
    node->m_previous = m_last;
    if (m_last != nullptr) {
      m_last->m_next = node;
    } else {
      m_first = node;
    }
    m_last = node;
    node->m_list = this;
  }

  // `node` must be in this list.
  void Remove(Node* node) {
    if (node->m_previous != nullptr) {
      node->m_previous->m_next = node->m_next;
    } else {
      m_first = node->m_next;
    }
    if (node->m_next != nullptr) {
      node->m_next->m_previous = node->m_previous;
    } else {
      m_last = node->m_previous;
    }
    node->m_previous = nullptr;
    node->m_next = nullptr;
    node->m_list = nullptr;
  }

 private:
  Node* m_first = nullptr;
  Node* m_last = nullptr;
};
