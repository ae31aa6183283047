#ifndef OZREL_IR_BLOCKSUPPORT_H
#define OZREL_IR_BLOCKSUPPORT_H

// The intrusive doubly linked list that holds the operations of a block and
// the blocks of a region. Nodes carry their own links and parent pointer, so
// insertion and removal never allocate.

#include <cstddef>
#include <iterator>

namespace ozrel {

template <typename T, typename ParentT>
class IRList;

/// What a list does when nodes enter, leave or are destroyed; specialised for
/// operations and blocks.
template <typename T>
struct IRListTraits;

namespace detail {
/// The links a node of an IRList carries.
template <typename T, typename ParentT>
class IRListNode {
protected:
  IRListNode() = default;
  IRListNode(const IRListNode &) = delete;
  IRListNode &operator=(const IRListNode &) = delete;

public:
  /// The list's parent, or null when the node is in no list.
  ParentT *getListParent() const { return parentInList; }
  /// The previous node, or null.
  T *getPrevInList() const { return prevInList; }
  /// The next node, or null.
  T *getNextInList() const { return nextInList; }

private:
  template <typename, typename>
  friend class ozrel::IRList;
  T *prevInList = nullptr;
  T *nextInList = nullptr;
  ParentT *parentInList = nullptr;
};
} // namespace detail

/// An intrusive list of T owned by a ParentT (a block for operations, a region
/// for blocks). The list owns its nodes: erase and clear destroy them.
template <typename T, typename ParentT>
class IRList {
  using Node = detail::IRListNode<T, ParentT>;
  static Node *node(T *value) { return static_cast<Node *>(value); }

public:
  /// Bidirectional iterator; end() is a null node remembered with its list so
  /// that --end() reaches the last node.
  class iterator {
  public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T *;
    using reference = T &;

    iterator() = default;
    iterator(T *current, const IRList *list) : current(current), list(list) {}

    T &operator*() const { return *current; }
    T *operator->() const { return current; }
    iterator &operator++() {
      current = node(current)->nextInList;
      return *this;
    }
    iterator operator++(int) {
      iterator tmp = *this;
      ++*this;
      return tmp;
    }
    iterator &operator--() {
      current = current ? node(current)->prevInList : list->tail;
      return *this;
    }
    iterator operator--(int) {
      iterator tmp = *this;
      --*this;
      return tmp;
    }
    bool operator==(const iterator &other) const { return current == other.current; }
    bool operator!=(const iterator &other) const { return current != other.current; }
    /// The node at this position (null at end()).
    T *getNodePtr() const { return current; }

  private:
    T *current = nullptr;
    const IRList *list = nullptr;
  };
  /// Iterators do not distinguish constness; nodes are handles into the IR.
  using const_iterator = iterator;
  /// Reverse iteration.
  using reverse_iterator = std::reverse_iterator<iterator>;
  /// Reverse iteration.
  using const_reverse_iterator = reverse_iterator;

  explicit IRList(ParentT *parent) : parent(parent) {}
  IRList(const IRList &) = delete;
  IRList &operator=(const IRList &) = delete;
  ~IRList() { clear(); }

  /// First position.
  iterator begin() const { return iterator(head, this); }
  /// One past the last position.
  iterator end() const { return iterator(nullptr, this); }
  /// Last-to-first iteration.
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  /// End of last-to-first iteration.
  reverse_iterator rend() const { return reverse_iterator(begin()); }
  /// True when the list holds nothing.
  bool empty() const { return head == nullptr; }
  /// Number of nodes.
  size_t size() const { return count; }
  /// First node.
  T &front() const { return *head; }
  /// Last node.
  T &back() const { return *tail; }
  /// The owner of the list.
  ParentT *getParent() const { return parent; }

  /// Links `value` before `pos` (at the end for end()); returns its position.
  iterator insert(iterator pos, T *value) {
    T *before = pos.getNodePtr();
    Node *n = node(value);
    n->nextInList = before;
    n->prevInList = before ? node(before)->prevInList : tail;
    if (n->prevInList)
      node(n->prevInList)->nextInList = value;
    else
      head = value;
    if (before)
      node(before)->prevInList = value;
    else
      tail = value;
    n->parentInList = parent;
    ++count;
    IRListTraits<T>::addedToList(parent, value);
    return iterator(value, this);
  }
  /// Links `value` before `before`.
  iterator insert(T *before, T *value) { return insert(iterator(before, this), value); }
  /// Links `value` at the end.
  void push_back(T *value) { insert(end(), value); }
  /// Links `value` at the front.
  void push_front(T *value) { insert(begin(), value); }

  /// Unlinks `value` without destroying it; returns it.
  T *remove(T *value) {
    unlink(value);
    IRListTraits<T>::removedFromList(parent, value);
    return value;
  }
  /// Unlinks the node at `pos` without destroying it.
  T *remove(iterator pos) { return remove(pos.getNodePtr()); }
  /// Unlinks and destroys `value`; returns the position after it.
  iterator erase(T *value) {
    T *next = node(value)->nextInList;
    remove(value);
    IRListTraits<T>::destroy(value);
    return iterator(next, this);
  }
  /// Unlinks and destroys the node at `pos`; returns the position after it.
  iterator erase(iterator pos) { return erase(pos.getNodePtr()); }
  /// Unlinks and destroys the nodes in [first, last).
  iterator erase(iterator first, iterator last) {
    while (first != last)
      first = erase(first);
    return last;
  }
  /// Destroys every node, last first.
  void clear() {
    while (tail)
      erase(tail);
  }
  /// Unlinks every node without destroying it.
  void removeAll() {
    while (tail)
      remove(tail);
  }

  /// Moves the nodes [first, last) of `other` before `pos`.
  void splice(iterator pos, IRList &other, iterator first, iterator last) {
    T *before = pos.getNodePtr();
    for (T *it = first.getNodePtr(), *end = last.getNodePtr(); it != end;) {
      T *next = node(it)->nextInList;
      other.remove(it);
      insert(iterator(before, this), it);
      it = next;
    }
  }
  /// Moves the node at `it` of `other` before `pos`.
  void splice(iterator pos, IRList &other, iterator it) {
    iterator next = it;
    ++next;
    splice(pos, other, it, next);
  }
  /// Moves every node of `other` before `pos`.
  void splice(iterator pos, IRList &other) { splice(pos, other, other.begin(), other.end()); }

private:
  void unlink(T *value) {
    Node *n = node(value);
    if (n->prevInList)
      node(n->prevInList)->nextInList = n->nextInList;
    else
      head = n->nextInList;
    if (n->nextInList)
      node(n->nextInList)->prevInList = n->prevInList;
    else
      tail = n->prevInList;
    n->prevInList = n->nextInList = nullptr;
    n->parentInList = nullptr;
    --count;
  }

  T *head = nullptr;
  T *tail = nullptr;
  ParentT *parent;
  // Kept in step by insert and unlink, so that a walk over a huge block can
  // size its tables without a walk of its own.
  size_t count = 0;
};

} // namespace ozrel

#endif // OZREL_IR_BLOCKSUPPORT_H
