#include "copier/Plan.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "copier/LexicalPath.h"
#include "copier/Reasons.h"
#include "paths/ZQPartialPaths.h"
#include "platform/PathUtilities.h"

namespace copier {
namespace {

// Runs body(begin, end) over [0, count) in up to `threads` slices at once, on new threads and
// the calling one; a small count or one thread runs inline. On a large project planning is a
// tenth of the whole run otherwise, and it copies nothing.
template <class Body>
void inSlices(std::size_t count, unsigned threads, const Body& body) {
  constexpr std::size_t kMinSlice = 4096;
  const std::size_t slices = std::min<std::size_t>(threads, std::max<std::size_t>(1, count / kMinSlice));
  if (slices <= 1) {
    body(std::size_t{0}, count);
    return;
  }
  std::vector<std::jthread> workers;  // joined however the slices end
  const std::size_t each = (count + slices - 1) / slices;
  // A slice whose thread cannot start runs on the calling thread; what a slice throws (out
  // of memory) is thrown again here, after every thread has ended.
  std::vector<std::exception_ptr> failures(slices);
  std::vector<std::size_t> onCaller;
  for (std::size_t s = 1; s < slices; ++s) {
    try {
      workers.emplace_back([&body, &failures, s, each, count] {
        try {
          body(std::min(count, s * each), std::min(count, (s + 1) * each));
        } catch (...) {
          failures[s] = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      onCaller.push_back(s);
    }
  }
  try {
    body(std::size_t{0}, std::min(count, each));
    for (const std::size_t s : onCaller) body(std::min(count, s * each), std::min(count, (s + 1) * each));
  } catch (...) {
    failures[0] = std::current_exception();
  }
  for (std::jthread& t : workers) t.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// Gives entry `i` its destination below D, or refuses it when that lies outside the base.
void place(PlannedEntry& p, std::size_t i, const PlanInputs& inputs, const GatherPlan& plan,
           const std::string& baseNormal) {
  p.destination = i == inputs.entries.size() ? platform::stringByAppendingPathComponent(
                                                   plan.destination, platform::lastPathComponent(inputs.projectPackage))
                                             : ZQPartialPaths::stringByCombiningWithPartialPath(
                                                   plan.destination, inputs.entries[i].partialPath);
  std::optional<std::string> relative = relativeToBase(p.destination, baseNormal);
  if (!relative || relative->empty()) {
    p.run = false;
    p.refusal = relative ? reason::kGatheredFolderItself : reason::kOutsideGatheredFolder;
    return;
  }
  p.relative = std::move(*relative);
}

// Marks the entries whose destinations are equal or lie inside one another serial, each
// covered by the nearest earlier one that holds it. Each slice marks its own entries and
// notes the others it meets, marked afterwards.
void markOverlaps(GatherPlan& plan, unsigned threads) {
  std::unordered_map<std::string_view, std::size_t> byRelative;
  byRelative.reserve(plan.entries.size());
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    if (plan.entries[i].run) byRelative.emplace(plan.entries[i].relative, i);
  }
  std::mutex metMutex;
  std::vector<std::size_t> met;
  inSlices(plan.entries.size(), threads, [&](std::size_t begin, std::size_t end) {
    std::vector<std::size_t> others;
    for (std::size_t i = begin; i < end; ++i) {
      PlannedEntry& p = plan.entries[i];
      if (!p.run) continue;
      for (std::string_view r = p.relative;;) {
        auto it = byRelative.find(r);
        if (it != byRelative.end() && it->second != i) {
          p.serial = true;
          others.push_back(it->second);
          if (it->second < i && !p.coveredBy) p.coveredBy = it->second;
        }
        const std::size_t slash = r.rfind('/');
        if (slash == std::string_view::npos) break;
        r = r.substr(0, slash);
      }
    }
    std::lock_guard<std::mutex> guard(metMutex);
    met.insert(met.end(), others.begin(), others.end());
  });
  for (const std::size_t i : met) plan.entries[i].serial = true;
}

}  // namespace

std::optional<std::string> relativeToBase(const std::string& target, const std::string& baseNormal) {
  std::string normal = isNormalAbsolutePath(target) ? target : lexicallyNormal(target);
  if (normal == baseNormal) return std::string();
  const bool rootBase = baseNormal == "/";
  const std::size_t cut = rootBase ? 1 : baseNormal.size() + 1;
  if (normal.size() < cut || !normal.starts_with(baseNormal) || (!rootBase && normal[baseNormal.size()] != '/')) {
    return std::nullopt;
  }
  return normal.substr(cut);
}

GatherPlan fitEntries(const PlanInputs& inputs) {
  const std::vector<NeededEntry>& entries = inputs.entries;
  const std::size_t levels = platform::pathComponents(inputs.projectFolder).size();
  GatherPlan plan;
  plan.entries.resize(entries.size() + 1);
  inSlices(entries.size(), inputs.threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      PlannedEntry& p = plan.entries[i];
      const NeededEntry& e = entries[i];
      if (!e.collect) continue;
      if (e.source.empty()) {
        p.ownSource = ZQPartialPaths::stringByCombiningWithPartialPath(inputs.projectFolder, e.partialPath);
        p.source = &p.ownSource;
      } else {
        p.source = &e.source;
      }
      // The system reads a name only up to a NUL: what it would open is another file.
      if (p.source->find('\0') != std::string::npos || e.partialPath.find('\0') != std::string::npos) {
        p.refusal = reason::kNulInName;
        continue;
      }
      const auto steps = static_cast<std::size_t>(std::max(0, ZQPartialPaths::upwardsDepth(e.partialPath)));
      if (steps > levels) {
        p.refusal = reason::kTooManyUpwardSteps;
        continue;
      }
      p.run = true;
    }
  });
  if (inputs.fitting) plan.fitting.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!plan.entries[i].run) continue;
    plan.upwards =
        std::max(plan.upwards, static_cast<std::size_t>(ZQPartialPaths::upwardsDepth(entries[i].partialPath)));
    if (inputs.fitting) plan.fitting.push_back(entries[i].partialPath);
  }
  plan.entries.back().source = &inputs.projectPackage;
  plan.entries.back().run = true;
  return plan;
}

void placeEntries(GatherPlan& plan, const PlanInputs& inputs, const std::string& base) {
  // D mirrors the last components of the project folder, one per "../" step (the component
  // "/" adds none).
  const std::vector<std::string> levels = platform::pathComponents(inputs.projectFolder);
  plan.destination = base;
  for (std::size_t i = levels.size() - plan.upwards; i < levels.size(); ++i) {
    if (plan.destination.empty() || plan.destination.back() != '/') plan.destination.push_back('/');
    plan.destination.append(levels[i]);
  }
  const std::string baseNormal = lexicallyNormal(base);
  plan.relativeDestination = relativeToBase(plan.destination, baseNormal).value_or(std::string());
  inSlices(plan.entries.size(), inputs.threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (plan.entries[i].run) place(plan.entries[i], i, inputs, plan, baseNormal);
    }
  });
  markOverlaps(plan, inputs.threads);
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const PlannedEntry& p = plan.entries[i];
    if (!p.run) continue;
    ++plan.planned;
    if (i < inputs.entries.size()) plan.sources.push_back(*p.source);
  }
}

GatherPlan planGather(const PlanInputs& inputs, const std::string& base) {
  GatherPlan plan = fitEntries(inputs);
  placeEntries(plan, inputs, base);
  return plan;
}

}  // namespace copier
