/*
 * Turns a browser item into what its row shows: a name, a kind, a file type and an icon. labelOf
 * looks the class up in a table and then finds a name, from the item itself or from its object
 * data; text joins name and kind, and icon draws the picture from the label and the mark of the
 * last run. Icons are painted in code on a 16-unit grid and kept in a cache keyed by those values,
 * so rows that look alike share one.
 */
#include "gui/ProjectRow.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <string_view>

#include "app/WorkspaceItem.h"
#include "gui/DisplayText.h"
#include "model/PBXArchive.h"
#include "model/PropertyRow.h"
#include "platform/PathUtilities.h"

namespace projectrow {

namespace {

// The context has to be the one given to QT_TRANSLATE_NOOP in the table below, or the kinds stored
// there would not find their translations.
QString tr(const char* text) { return QCoreApplication::translate("ProjectRow", text); }

// One row of the class table. kind is kept untranslated, because the table is a compile-time
// constant, and is translated when a label is made.
struct ClassKind {
  std::string_view className;
  const char* kind;
  Icon icon;
};

// Each class the model makes, by the kind a reader knows it as.
constexpr std::array<ClassKind, 47> kClasses{{
    {"XCWorkspace", QT_TRANSLATE_NOOP("ProjectRow", "Workspace"), Icon::Workspace},
    {"PBXArchive", QT_TRANSLATE_NOOP("ProjectRow", "Project file"), Icon::Project},
    {"PBXProject", QT_TRANSLATE_NOOP("ProjectRow", "Project"), Icon::Project},
    {"PBXGroup", QT_TRANSLATE_NOOP("ProjectRow", "Group"), Icon::Group},
    {"PBXVariantGroup", QT_TRANSLATE_NOOP("ProjectRow", "Localized group"), Icon::Group},
    {"XCVersionGroup", QT_TRANSLATE_NOOP("ProjectRow", "Version group"), Icon::Group},
    {"PBXFileSystemSynchronizedRootGroup", QT_TRANSLATE_NOOP("ProjectRow", "Synchronized folder"), Icon::Folder},
    {"PBXFolderReference", QT_TRANSLATE_NOOP("ProjectRow", "Folder"), Icon::Folder},
    {"PBXFileReference", QT_TRANSLATE_NOOP("ProjectRow", "File"), Icon::File},
    {"PBXFrameworkReference", QT_TRANSLATE_NOOP("ProjectRow", "Framework"), Icon::File},
    {"PBXApplicationReference", QT_TRANSLATE_NOOP("ProjectRow", "Application"), Icon::File},
    {"PBXExecutableFileReference", QT_TRANSLATE_NOOP("ProjectRow", "Executable"), Icon::File},
    {"PBXLibraryReference", QT_TRANSLATE_NOOP("ProjectRow", "Library"), Icon::File},
    {"PBXBundleReference", QT_TRANSLATE_NOOP("ProjectRow", "Bundle"), Icon::File},
    {"PBXZipArchiveReference", QT_TRANSLATE_NOOP("ProjectRow", "Zip archive"), Icon::File},
    {"PBXReferenceProxy", QT_TRANSLATE_NOOP("ProjectRow", "Product of another project"), Icon::File},
    {"PBXBuildFile", QT_TRANSLATE_NOOP("ProjectRow", "Build file"), Icon::File},
    {"PBXNativeTarget", QT_TRANSLATE_NOOP("ProjectRow", "Target"), Icon::Target},
    {"PBXAggregateTarget", QT_TRANSLATE_NOOP("ProjectRow", "Aggregate target"), Icon::Target},
    {"PBXLegacyTarget", QT_TRANSLATE_NOOP("ProjectRow", "External build target"), Icon::Target},
    {"PBXApplicationTarget", QT_TRANSLATE_NOOP("ProjectRow", "Application target"), Icon::Target},
    {"PBXBundleTarget", QT_TRANSLATE_NOOP("ProjectRow", "Bundle target"), Icon::Target},
    {"PBXFrameworkTarget", QT_TRANSLATE_NOOP("ProjectRow", "Framework target"), Icon::Target},
    {"PBXLibraryTarget", QT_TRANSLATE_NOOP("ProjectRow", "Library target"), Icon::Target},
    {"PBXToolTarget", QT_TRANSLATE_NOOP("ProjectRow", "Tool target"), Icon::Target},
    {"PBXTargetDependency", QT_TRANSLATE_NOOP("ProjectRow", "Target dependency"), Icon::Link},
    {"PBXContainerItemProxy", QT_TRANSLATE_NOOP("ProjectRow", "Proxy"), Icon::Link},
    {"PBXBuildPhase", QT_TRANSLATE_NOOP("ProjectRow", "Build phase"), Icon::BuildPhase},
    {"PBXSourcesBuildPhase", QT_TRANSLATE_NOOP("ProjectRow", "Sources phase"), Icon::BuildPhase},
    {"PBXHeadersBuildPhase", QT_TRANSLATE_NOOP("ProjectRow", "Headers phase"), Icon::BuildPhase},
    {"PBXResourcesBuildPhase", QT_TRANSLATE_NOOP("ProjectRow", "Resources phase"), Icon::BuildPhase},
    {"PBXFrameworksBuildPhase", QT_TRANSLATE_NOOP("ProjectRow", "Frameworks phase"), Icon::BuildPhase},
    {"PBXCopyFilesBuildPhase", QT_TRANSLATE_NOOP("ProjectRow", "Copy files phase"), Icon::BuildPhase},
    {"PBXShellScriptBuildPhase", QT_TRANSLATE_NOOP("ProjectRow", "Script phase"), Icon::BuildPhase},
    {"PBXAppleScriptBuildPhase", QT_TRANSLATE_NOOP("ProjectRow", "AppleScript phase"), Icon::BuildPhase},
    {"PBXRezBuildPhase", QT_TRANSLATE_NOOP("ProjectRow", "Rez phase"), Icon::BuildPhase},
    {"PBXJavaArchiveBuildPhase", QT_TRANSLATE_NOOP("ProjectRow", "Java archive phase"), Icon::BuildPhase},
    {"PBXBuildRule", QT_TRANSLATE_NOOP("ProjectRow", "Build rule"), Icon::BuildPhase},
    {"XCBuildConfiguration", QT_TRANSLATE_NOOP("ProjectRow", "Build configuration"), Icon::Configuration},
    {"XCConfigurationList", QT_TRANSLATE_NOOP("ProjectRow", "Configuration list"), Icon::Configuration},
    {"PBXBuildStyle", QT_TRANSLATE_NOOP("ProjectRow", "Build style"), Icon::Configuration},
    {"PropertyRow", QT_TRANSLATE_NOOP("ProjectRow", "Setting"), Icon::Configuration},
    {"XCRemoteSwiftPackageReference", QT_TRANSLATE_NOOP("ProjectRow", "Remote package"), Icon::Package},
    {"XCLocalSwiftPackageReference", QT_TRANSLATE_NOOP("ProjectRow", "Local package"), Icon::Package},
    {"XCSwiftPackageProductDependency", QT_TRANSLATE_NOOP("ProjectRow", "Package product"), Icon::Package},
    {"PBXFileSystemSynchronizedBuildFileExceptionSet", QT_TRANSLATE_NOOP("ProjectRow", "Exceptions"), Icon::Other},
    {"PBXDummyObject", QT_TRANSLATE_NOOP("ProjectRow", "Placeholder"), Icon::Missing},
}};

// The first of these keys that holds a string names the object.
constexpr std::array<std::string_view, 9> kNameKeys{"name",           "path",          "productName",
                                                    "remoteInfo",     "repositoryURL", "relativePath",
                                                    "buildStyleName", "filePatterns",  "isa"};

// Gives nullopt for a missing key, a value that is not a string and an empty string alike, so a
// caller can simply go on to its next choice.
std::optional<QString> stringOf(const plist::PlistValue* data, std::string_view key) {
  if (!data || !data->isDictionary()) return std::nullopt;
  const plist::PlistValue* value = data->find(key);
  if (!value || value->kind() != plist::PlistValue::Kind::String || value->string().empty()) return std::nullopt;
  return displaytext::fromStd(value->string());
}

}  // namespace

// Works from the special cases to the general one: items with a name of their own, placeholders
// and build files return early, and the rest are named by the keys of their object data.
Label labelOf(const BrowserItem& item) {
  Label label;
  const std::string className = item.className();
  // A class that is not in the table keeps its class name as its kind, and the label's default
  // icon.
  label.kind = displaytext::fromStd(className);
  for (const ClassKind& known : kClasses) {
    if (known.className == className) {
      label.kind = tr(known.kind);
      label.icon = known.icon;
      break;
    }
  }
  // Archives, workspaces and setting rows are named from their own members rather than from object
  // data. For the first two it is the last part of the path: "/p/App.xcodeproj" gives
  // "App.xcodeproj".
  if (const auto* archive = dynamic_cast<const PBXArchive*>(&item)) {
    label.name = displaytext::fromStd(platform::lastPathComponent(archive->projectPath()));
    return label;
  }
  if (const auto* workspace = dynamic_cast<const app::WorkspaceItem*>(&item)) {
    label.name = displaytext::fromStd(platform::lastPathComponent(workspace->package()));
    return label;
  }
  if (const auto* row = dynamic_cast<const PropertyRow*>(&item)) {
    label.name = displaytext::fromStd(row->description().value_or(row->key()));
    return label;
  }
  const auto* node = dynamic_cast<const ProjectNode*>(&item);
  // data is null for an item that is no ProjectNode as well as for a node without data; stringOf
  // accepts both.
  const plist::PlistValue* data = node && node->objectData() ? node->objectData().get() : nullptr;
  // This has to come before the name keys, or a placeholder with a "name" would show that instead
  // of its class.
  if (label.icon == Icon::Missing) {
    // A placeholder names the class it stands for; one without data, the missing object.
    if (const std::optional<QString> isa = stringOf(data, "isa")) label.name = *isa;
    label.kind = data ? tr("Placeholder of an unknown class") : tr("Missing object");
    return label;
  }
  if (className == "PBXBuildFile") {
    // A build file is known by the file it builds.
    const std::shared_ptr<ProjectNode> file = item.objectAtIndex(0);
    // The class check keeps a build file that points to another build file, or to itself, from
    // recursing without end. Only name and file type are taken over; kind and icon remain those of
    // a build file.
    if (file && file->className() != "PBXBuildFile") {
      const Label ref = labelOf(*file);
      label.name = ref.name;
      label.fileType = ref.fileType;
    }
    return label;
  }
  // The order of the keys decides: an object with the name "Core" and the path "Sources/Core" is
  // shown as "Core". If no key holds text, the name stays empty and text() shows the kind alone.
  for (std::string_view key : kNameKeys) {
    if (key == "isa") break;
    if (std::optional<QString> name = stringOf(data, key)) {
      label.name = *name;
      break;
    }
  }
  if (label.icon == Icon::File) {
    // lastKnownFileType is preferred to explicitFileType; with neither, type is empty.
    const QString type = stringOf(data, "lastKnownFileType").value_or(stringOf(data, "explicitFileType").value_or(""));
    label.fileType = fileTypeOf(label.name);
    // The stored type is asked only when the name says nothing: "Foo.xyz" stored as
    // "sourcecode.c.objc" becomes Source through "objc", while "main.h" is a Header whatever type
    // is stored.
    if (label.fileType == FileType::Other && !type.isEmpty()) label.fileType = fileTypeOf(type);
    // Such a reference stands for a directory, so it gets the folder icon, which is drawn without
    // regard to the file type.
    if (type == "folder" || type == "folder.assetcatalog") label.icon = Icon::Folder;
  }
  return label;
}

QString text(const Label& label) {
  // Without a name the dash is left out too, so the row reads "Group" and not " — Group".
  if (label.name.isEmpty()) return label.kind;
  return QStringLiteral("%1 — %2").arg(label.name, label.kind);
}

// The mark in words, empty for an unmarked row. The switch has no default, so a compiler that
// checks enum switches can point out a new mark without text; the return after it covers values
// outside the enum.
QString markText(Mark mark) {
  switch (mark) {
    case Mark::None:
      return {};
    case Mark::Missing:
      return tr("missing");
    case Mark::Failed:
      return tr("failed");
    case Mark::LeftOut:
      return tr("left out");
  }
  return {};
}

// Compares in lower case, so "Logo.PNG" and "logo.png" are both images.
FileType fileTypeOf(const QString& name) {
  // "main.c" by its extension, "sourcecode.c.objc" (a stored file type) by its last part.
  const QString suffix = name.section(QLatin1Char('.'), -1).toLower();
  // Without a dot, section() returns the whole name. This keeps a file called just "c" or "md"
  // from being taken for one with that extension.
  if (suffix == name.toLower() && !name.contains(QLatin1Char('.'))) return FileType::Other;
  // The keys must be lower case, as the suffix is. Extensions and the last parts of stored types
  // share the table: "xcassets" comes from a name, "assetcatalog" from the type
  // "folder.assetcatalog".
  static const QHash<QString, FileType> kinds{
      {"c", FileType::Source},
      {"m", FileType::Source},
      {"mm", FileType::Source},
      {"cpp", FileType::Source},
      {"cc", FileType::Source},
      {"cxx", FileType::Source},
      {"swift", FileType::Source},
      {"s", FileType::Source},
      {"objc", FileType::Source},
      {"objcpp", FileType::Source},
      {"java", FileType::Source},
      {"metal", FileType::Source},
      {"h", FileType::Header},
      {"hpp", FileType::Header},
      {"hh", FileType::Header},
      {"pch", FileType::Header},
      {"xib", FileType::Interface},
      {"nib", FileType::Interface},
      {"storyboard", FileType::Interface},
      {"png", FileType::Image},
      {"jpg", FileType::Image},
      {"jpeg", FileType::Image},
      {"gif", FileType::Image},
      {"tiff", FileType::Image},
      {"icns", FileType::Image},
      {"pdf", FileType::Image},
      {"xcassets", FileType::Image},
      {"assetcatalog", FileType::Image},
      {"plist", FileType::Text},
      {"strings", FileType::Text},
      {"xcconfig", FileType::Text},
      {"json", FileType::Text},
      {"txt", FileType::Text},
      {"md", FileType::Text},
      {"rtf", FileType::Text},
      {"entitlements", FileType::Text},
      {"xml", FileType::Text},
      {"framework", FileType::Library},
      {"a", FileType::Library},
      {"dylib", FileType::Library},
      {"tbd", FileType::Library},
      {"so", FileType::Library},
      {"bundle", FileType::Library},
      {"app", FileType::Product},
      {"appex", FileType::Product},
      {"xctest", FileType::Product},
      {"xcodeproj", FileType::Project},
      {"pbproj", FileType::Project},
      {"xcode", FileType::Project},
  };
  // Unknown suffixes, and the empty one of a name that ends in a dot, give Other.
  return kinds.value(suffix, FileType::Other);
}

namespace {

// The colour of the band on a file's sheet. Other, and a value outside the enum, get the pale grey
// at the end.
QColor fileColour(FileType type) {
  switch (type) {
    case FileType::Source:
      return QColor(0x2f, 0x6f, 0xd0);
    case FileType::Header:
      return QColor(0x8a, 0x4f, 0xc4);
    case FileType::Interface:
      return QColor(0xd0, 0x7a, 0x1f);
    case FileType::Image:
      return QColor(0x2e, 0x9e, 0x5a);
    case FileType::Text:
      return QColor(0x7a, 0x86, 0x94);
    case FileType::Library:
      return QColor(0xb8, 0x86, 0x0b);
    case FileType::Product:
      return QColor(0x1f, 0x8f, 0x9f);
    case FileType::Project:
      return QColor(0x2e, 0x5f, 0x9e);
    case FileType::Other:
      break;
  }
  return QColor(0xa0, 0xa8, 0xb2);
}

// One icon drawn on a 16-unit grid, scaled to the pixmap's size.
void drawKind(QPainter& p, Icon icon, FileType type) {
  const QPen outline(QColor(0x4a, 0x58, 0x68), 1);
  // Edges lie on half units because a pen is centred on its line: at 16 pixels, a line at 1.5 with
  // width 1 covers exactly the pixel from 1 to 2 and stays sharp.
  p.setPen(outline);
  switch (icon) {
    case Icon::Group:
    case Icon::Folder: {
      const QColor fill = icon == Icon::Group ? QColor(0xf2, 0xc0, 0x5c) : QColor(0x6a, 0xa8, 0xe0);
      QPainterPath tab;
      // The tab reaches down to 6.5 and the body starts at 5.5, so the body, drawn second, hides
      // the tab's lower edge and the two look joined.
      tab.addRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
      p.setBrush(fill.darker(115));
      p.drawPath(tab);
      p.setBrush(fill);
      p.drawRoundedRect(QRectF(1.5, 5.5, 13, 8.5), 1.2, 1.2);
      break;
    }
    case Icon::File: {
      QPainterPath sheet;
      sheet.moveTo(3.5, 1.5);
      sheet.lineTo(9.5, 1.5);
      sheet.lineTo(12.5, 4.5);
      sheet.lineTo(12.5, 14.5);
      sheet.lineTo(3.5, 14.5);
      sheet.closeSubpath();
      p.setBrush(Qt::white);
      p.drawPath(sheet);
      // The band has no outline and runs from 4 to 12, inside the sheet's edges at 3.5 and 12.5,
      // so the sheet's outline stays visible around it.
      p.setPen(Qt::NoPen);
      p.setBrush(fileColour(type));
      p.drawRect(QRectF(4, 9, 8, 5));
      break;
    }
    case Icon::Target:
      p.setBrush(QColor(0xd9, 0x4f, 0x3d));
      // Three discs around the centre (8, 8), 13, 7 and 3 units wide. Each covers the middle of
      // the one before, so they must be drawn from the largest to the smallest.
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
      p.setBrush(QColor(0xd9, 0x4f, 0x3d));
      p.drawEllipse(QRectF(6.5, 6.5, 3, 3));
      break;
    case Icon::BuildPhase:
      p.setBrush(QColor(0x7a, 0x86, 0x94));
      // Bars at 2.5, 6.5 and 10.5, each 3 high, which leaves a gap of one unit between them.
      for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(2.5, 2.5 + i * 4, 11, 3), 1, 1);
      break;
    case Icon::Package:
      p.setBrush(QColor(0xc8, 0x9a, 0x5a));
      p.drawRect(QRectF(2.5, 4.5, 11, 9.5));
      p.drawLine(QPointF(2.5, 4.5), QPointF(4.5, 1.5));
      p.drawLine(QPointF(13.5, 4.5), QPointF(11.5, 1.5));
      p.drawLine(QPointF(4.5, 1.5), QPointF(11.5, 1.5));
      p.drawLine(QPointF(8, 4.5), QPointF(8, 14));
      break;
    case Icon::Configuration:
      p.setBrush(QColor(0x5b, 0x9b, 0xd5));
      for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(2, 3.5 + i * 4.5), QPointF(14, 3.5 + i * 4.5));
        // Each knob sits on its line: the first line is at 3.5 and its knob spans 2 to 5. The
        // middle knob is moved to the right so that the three look like sliders.
        p.drawEllipse(QRectF(i == 1 ? 9 : 3.5, 2 + i * 4.5, 3, 3));
      }
      break;
    case Icon::Workspace:
      // Two projects, one behind the other.
      p.setBrush(QColor(0x7f, 0x9c, 0xc4));
      // The rear project goes first so that the front one covers its lower left part.
      p.drawRoundedRect(QRectF(4.5, 1.5, 10, 8), 1.5, 1.5);
      p.setBrush(QColor(0x2e, 0x5f, 0x9e));
      p.drawRoundedRect(QRectF(1.5, 6.5, 10, 8), 1.5, 1.5);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xf2, 0xa9, 0x50));
      // Both stripes are centred on the front square, whose middle is (6.5, 10.5): 5.75 to 7.25
      // across and 9.75 to 11.25 down.
      p.drawRect(QRectF(5.75, 6.5, 1.5, 8));
      p.drawRect(QRectF(1.5, 9.75, 10, 1.5));
      break;
    case Icon::Project:
      p.setBrush(QColor(0x2e, 0x5f, 0x9e));
      p.drawRoundedRect(QRectF(1.5, 3.5, 13, 10.5), 1.5, 1.5);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xf2, 0xa9, 0x50));
      p.drawRect(QRectF(7, 3.5, 2, 10.5));
      p.drawRect(QRectF(1.5, 8, 13, 2));
      break;
    case Icon::Link:
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(0x4a, 0x58, 0x68), 1.6));
      // The links span 1.5 to 8.5 and 7.5 to 14.5, so they overlap by one unit; without a fill,
      // both outlines show through where they cross.
      p.drawRoundedRect(QRectF(1.5, 5.5, 7, 5), 2.5, 2.5);
      p.drawRoundedRect(QRectF(7.5, 5.5, 7, 5), 2.5, 2.5);
      break;
    case Icon::Missing:
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(0x9a, 0xa7, 0xb6), 1, Qt::DashLine));
      p.drawRect(QRectF(3.5, 1.5, 9, 13));
      break;
    case Icon::Other:
      p.setBrush(QColor(0xb8, 0xc3, 0xd0));
      p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
      break;
  }
}

// The mark in the lower right corner: a red disc with a bar (missing, failed), a grey one
// (left out).
void drawMark(QPainter& p, Mark mark) {
  if (mark == Mark::None) return;
  // The white rim sets the disc apart from the icon beneath it, whatever colour that has.
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(mark == Mark::LeftOut ? QColor(0x70, 0x78, 0x82) : QColor(0xd0, 0x2b, 0x2b));
  p.drawEllipse(QRectF(8, 8, 7.5, 7.5));
  p.setPen(QPen(Qt::white, 1.6));
  // Failed gets a cross and the other marks a bar, so missing and failed, which share the red
  // disc, can be told apart by shape. Both signs are centred on the disc's middle, (11.75, 11.75).
  if (mark == Mark::Failed) {
    p.drawLine(QPointF(10, 10), QPointF(13.5, 13.5));
    p.drawLine(QPointF(13.5, 10), QPointF(10, 13.5));
  } else {
    p.drawLine(QPointF(9.8, 11.75), QPointF(13.7, 11.75));
  }
}

}  // namespace

// Returns the finished icon for a label and mark, painting it on first use. The name plays no
// part, so the number of icons stays small however many rows there are. It belongs on the GUI
// thread: it paints pixmaps, and the cache has no lock.
QIcon icon(const Label& label, Mark mark) {
  static QHash<int, QIcon> cache;
  // Packs three enums into one number: icon 2, file type 3 and mark 1 give (2 * 16 + 3) * 8 + 1 =
  // 281. Keys stay distinct while file types are below 16 and marks below 8; an enum that outgrows
  // this needs a larger factor.
  const int key = (static_cast<int>(label.icon) * 16 + static_cast<int>(label.fileType)) * 8 + static_cast<int>(mark);
  if (const auto found = cache.constFind(key); found != cache.cend()) return *found;
  QIcon made;
  // One pixmap for each size, so that Qt can pick a fitting one instead of stretching a small one.
  for (const int size : {16, 24, 32, 48}) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid to the pixmap: at 24 pixels a unit is 1.5 pixels wide. The division is
    // in floating point, as an integer one would give 1 here.
    painter.scale(size / 16.0, size / 16.0);
    drawKind(painter, label.icon, label.fileType);
    // The mark comes second because it lies over the lower right corner of the icon.
    drawMark(painter, mark);
    // Painting has to end before the pixmap is copied into the icon; a pixmap should not be copied
    // while a painter is active on it.
    painter.end();
    made.addPixmap(pixmap);
  }
  cache.insert(key, made);
  return made;
}

}  // namespace projectrow
