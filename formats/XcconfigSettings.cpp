#include "formats/XcconfigSettings.h"

#include <map>
#include <optional>
#include <set>

namespace formats {
namespace {

constexpr std::size_t kMaxExpansionDepth = 32;
// References expanded for one value at most: without a bound, 32 settings each naming the
// next twice would take 2^32 steps to expand to nothing.
constexpr std::size_t kMaxReferences = 100000;

// One condition variant of a setting, as the layers leave it.
struct Variant {
  std::vector<SettingCondition> conditions;
  std::string text;
  bool overlong = false;  // $(inherited) made it longer than kSettingMaxValue
  const std::string* file = nullptr;
  std::uint32_t line = 0;
};

using Variants = std::vector<Variant>;

Variant* variantWith(Variants& variants, const std::vector<SettingCondition>& conditions) {
  for (Variant& variant : variants) {
    if (variant.conditions == conditions) return &variant;
  }
  return nullptr;
}

const Variant* variantWith(const Variants& variants, const std::vector<SettingCondition>& conditions) {
  return variantWith(const_cast<Variants&>(variants), conditions);
}

// text with every "$(inherited)" and "${inherited}" replaced by inherited.
std::string withInherited(std::string_view text, std::string_view inherited) {
  std::string out;
  while (!text.empty()) {
    const std::size_t at = text.find('$');
    out.append(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at);
    if (text.starts_with("$(inherited)") || text.starts_with("${inherited}")) {
      out.append(inherited);
      text.remove_prefix(12);
    } else {
      out.push_back('$');
      text.remove_prefix(1);
    }
  }
  return out;
}

// Every setting of every layer, by key, after the layers are applied in order.
class Layers {
 public:
  void apply(std::string key, std::vector<SettingCondition> conditions, std::string_view text, const std::string* file,
             std::uint32_t line) {
    Variants& variants = settings_[std::move(key)];
    Variant* same = variantWith(variants, conditions);
    const Variant* base = same ? same : variantWith(variants, {});
    const std::string inherited = base ? base->text : std::string();
    std::string value = withInherited(text, inherited);
    const bool overlong = value.size() > kSettingMaxValue || (base && base->overlong);
    if (overlong) value = std::string(text);
    if (!same) {
      variants.push_back(Variant{std::move(conditions), {}, false, nullptr, 0});
      same = &variants.back();
    }
    same->text = std::move(value);
    same->overlong = overlong;
    same->file = file;
    same->line = line;
  }

  const Variants* find(std::string_view key) const {
    const auto found = settings_.find(key);
    return found == settings_.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, Variants, std::less<>> settings_;
};

// Expands the variable references of one value against the layers and the builtins.
class Expander {
 public:
  // Expands the value of setting `name` in the variant with these conditions; a reference back
  // to name is a cycle.
  Expander(const Layers& layers, const KeyValues& builtins, std::string_view name,
           const std::vector<SettingCondition>& conditions)
      : layers_(layers), builtins_(builtins), conditions_(conditions) {
    visiting_.emplace(name);
  }

  bool unexpanded() const { return unexpanded_; }

  std::string expand(std::string_view text, std::size_t depth) {
    std::string out;
    while (!text.empty()) {
      const std::size_t at = text.find('$');
      out.append(text.substr(0, at));
      if (at == std::string_view::npos) break;
      text.remove_prefix(at);
      const std::size_t length = referenceLength(text);
      if (length == 0) {
        out.push_back('$');
        text.remove_prefix(1);
        continue;
      }
      out.append(expandReference(text.substr(0, length), depth));
      text.remove_prefix(length);
      if (out.size() > kSettingMaxValue) {
        unexpanded_ = true;
        return out;
      }
    }
    return out;
  }

 private:
  // The length of the reference "$(...)" or "${...}" that text starts with, nested ones
  // included; 0 when it starts with none.
  static std::size_t referenceLength(std::string_view text) {
    if (text.size() < 2 || (text[1] != '(' && text[1] != '{')) return 0;
    int depth = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (text[i] == '(' || text[i] == '{') ++depth;
      if (text[i] == ')' || text[i] == '}') --depth;
      if (depth == 0) return i + 1;
    }
    return 0;
  }

  std::string expandReference(std::string_view reference, std::size_t depth) {
    if (depth >= kMaxExpansionDepth || ++references_ > kMaxReferences) {
      unexpanded_ = true;
      return std::string(reference);
    }
    // The name may itself hold references: "$(PRODUCT_$(CONFIGURATION))".
    const std::string name = expand(reference.substr(2, reference.size() - 3), depth + 1);
    const std::optional<std::string_view> text = valueOf(name);
    if (!text || visiting_.contains(name)) {
      unexpanded_ = true;
      return std::string(reference);
    }
    visiting_.insert(name);
    std::string value = expand(*text, depth + 1);
    visiting_.erase(name);
    return value;
  }

  std::optional<std::string_view> valueOf(const std::string& name) {
    if (const Variants* variants = layers_.find(name)) {
      const Variant* variant = variantWith(*variants, conditions_);
      if (!variant) variant = variantWith(*variants, {});
      if (variant) {
        if (variant->overlong) unexpanded_ = true;
        return variant->text;
      }
    }
    for (auto builtin = builtins_.rbegin(); builtin != builtins_.rend(); ++builtin) {
      if (builtin->first == name) return builtin->second;
    }
    return std::nullopt;
  }

  const Layers& layers_;
  const KeyValues& builtins_;
  const std::vector<SettingCondition>& conditions_;
  std::set<std::string> visiting_;
  std::size_t references_ = 0;
  bool unexpanded_ = false;
};

}  // namespace

std::vector<SettingValue> valuesOfSetting(const XcconfigChain& chain, std::string_view name,
                                          const KeyValues& targetSettings, const KeyValues& builtins) {
  Layers layers;
  for (const XcconfigSetting& setting : chain.settings) {
    layers.apply(setting.key, setting.conditions, setting.value, &setting.file, setting.line);
  }
  for (const auto& [key, value] : targetSettings) {
    std::string bare;
    std::vector<SettingCondition> conditions;
    if (parseSettingKey(key, bare, conditions)) layers.apply(std::move(bare), std::move(conditions), value, nullptr, 0);
  }

  std::vector<SettingValue> values;
  const Variants* variants = layers.find(name);
  if (!variants) return values;
  for (const Variant& variant : *variants) {
    Expander expander(layers, builtins, name, variant.conditions);
    SettingValue value;
    value.conditions = variant.conditions;
    // An empty $(inherited) leaves the white space that stood beside it.
    const std::string expanded = expander.expand(variant.text, 0);
    const std::size_t first = expanded.find_first_not_of(" \t");
    if (first != std::string::npos) value.value = expanded.substr(first, expanded.find_last_not_of(" \t") - first + 1);
    value.unexpanded = expander.unexpanded() || variant.overlong;
    if (variant.file) value.file = *variant.file;
    value.line = variant.line;
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace formats
