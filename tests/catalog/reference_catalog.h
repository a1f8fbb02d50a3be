#pragma once
// The classic index of the catalog format, written as plainly as it is
// described: an unbalanced binary search tree filled in the balancing
// insertion order, the directory list built by GetDirectory, and the member
// lookup walking that list. The tests compare the real catalog with it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/path.h"
#include "util/wide_string.h"

namespace cattest {

class ReferenceCatalog {
 public:
  // names and extensions as stored (upper case).
  ReferenceCatalog(std::vector<std::u16string> names, std::vector<std::u16string> extensions)
      : m_names(std::move(names)), m_extensions(std::move(extensions)) {
    InsertAll();
    BuildDirectories();
  }

  const std::vector<std::u16string>& Directories() const { return m_directories; }

  // The insertion order of the tree, for n records.
  static std::vector<int32_t> InsertionOrder(int32_t n) {
    std::vector<int32_t> order;
    std::vector<bool> done(n > 0 ? n : 0, false);
    for (int32_t step = n / 2; step > 1; step /= 2) {
      for (int32_t i = step; i < n; i += step) {
        if (!done[i]) {
          done[i] = true;
          order.push_back(i);
        }
      }
    }
    for (int32_t i = 0; i < n; ++i) {
      if (!done[i]) order.push_back(i);
    }
    return order;
  }

  // The record the member lookup finds for name and extension (upper case),
  // or -1.
  int32_t Find(const std::u16string& name, const std::u16string& extension) const {
    bool known = false;
    for (const auto& e : m_extensions) known = known || EqualStrings(e.c_str(), extension.c_str(), 0) != 0;
    if (extension.empty() || !known) return -1;
    char16_t base[260];
    GetFileName(name.c_str(), base, 260);
    if (!m_directories.empty()) {
      char16_t dir[260];
      GetDirectory(name.c_str(), dir, 260);
      const std::u16string d16 = dir;
      for (const auto& d : m_directories) {
        if (d.size() <= d16.size() && d16.compare(d16.size() - d.size(), d.size(), d) == 0) {
          char16_t joined[260];
          JoinPath(base, d.c_str(), joined, 260);
          const int32_t found = TreeLookup(joined);
          if (found >= 0) return found;
          break;
        }
      }
    }
    return TreeLookup(base);
  }

  // The tree's answer for key, or -1.
  int32_t TreeLookup(const std::u16string& key) const {
    const Node* node = m_root.get();
    while (node != nullptr) {
      const std::u16string& name = m_names[node->record];
      if (EqualStrings(name.c_str(), key.c_str(), 0) != 0) return node->record;
      node = name < key ? node->first.get() : node->second.get();
    }
    return -1;
  }

 private:
  struct Node {
    int32_t record;
    std::unique_ptr<Node> first;   // names greater or equal
    std::unique_ptr<Node> second;  // names smaller
  };

  void InsertAll() {
    for (int32_t index : InsertionOrder(static_cast<int32_t>(m_names.size()))) {
      std::unique_ptr<Node>* slot = &m_root;
      while (*slot) {
        slot = m_names[index] >= m_names[(*slot)->record] ? &(*slot)->first : &(*slot)->second;
      }
      slot->reset(new Node{index, nullptr, nullptr});
    }
  }

  void BuildDirectories() {
    for (const auto& name : m_names) {
      char16_t dir[260];
      GetDirectory(name.c_str(), dir, 260);
      if (IsEmpty(dir) || EqualStrings(dir, u".\\", 0) != 0) continue;
      char16_t copy[256];
      CopyString(copy, dir, 256);
      MakeUpper(copy);
      bool held = false;
      for (const auto& d : m_directories) held = held || EqualStrings(d.c_str(), copy, 0) != 0;
      if (!held) m_directories.push_back(copy);
    }
  }

  std::vector<std::u16string> m_names;
  std::vector<std::u16string> m_extensions;
  std::vector<std::u16string> m_directories;
  std::unique_ptr<Node> m_root;
};

}  // namespace cattest
