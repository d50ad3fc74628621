/*
 * Keeps material records by name in a hash map, with a separate list for the registration order
 * that the map cannot give. Adding and renaming update both.
 */
#pragma once
// A name table of the material library: records by name, in registration order.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rendering/ZMaterialLibrary.h"

struct ZMaterialLibrary::Table {
  std::vector<std::string> order;  // registration order
  // Each record has its own allocation, so pointers from find and add survive rehashing and
  // renaming.
  std::unordered_map<std::string, std::unique_ptr<ZMaterialRecord>> records;
  ZMaterialRecord* find(const std::string& name) {
    auto it = records.find(name);
    return it == records.end() ? nullptr : it->second.get();
  }
  ZMaterialRecord* add(const std::string& name) {
    auto& slot = records[name];
    if (!slot) {
      slot.reset(new ZMaterialRecord);
      order.push_back(name);
    }
    return slot.get();
  }
  void rename(const std::string& from, const std::string& to) {
    auto it = records.find(from);
    if (it == records.end()) return;
    records[to] = std::move(it->second);
    records.erase(from);
    for (std::string& n : order)
      if (n == from) n = to;
  }
};

