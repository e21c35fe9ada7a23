/*
 * Turns stored keys and values into rows that stand among nodes, added behind whatever the list
 * already holds.
 */
#include "model/PropertyRow.h"

#include <algorithm>
#include <vector>

#include "platform/Format.h"

std::optional<std::string> PropertyRow::description() const {
  return platform::stringWithFormat("%@ = %@", key_, value_);
}

void appendPropertyRow(const plist::PlistRef& objData, std::string_view key, NodeList& into) {
  if (plist::PlistRef value = plist::valueForKey(objData, key)) {
    into.push_back(std::make_shared<PropertyRow>(std::string(key), std::move(value)));
  }
}

void appendSettingRows(const plist::PlistRef& settings, NodeList& into) {
  // An absent value, or one that is no dictionary, adds no rows.
  if (!settings || !settings->isDictionary()) return;
  // Sorts positions and leaves the dictionary as it is: keys stored as B, A, C give the order 1,
  // 0, 2.
  std::vector<std::size_t> order(settings->size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return settings->keyAt(a) < settings->keyAt(b); });
  into.reserve(into.size() + order.size());
  for (std::size_t i : order) {
    into.push_back(
        std::make_shared<PropertyRow>(std::string(settings->keyAt(i)), plist::share(settings, &settings->valueAt(i))));
  }
}
