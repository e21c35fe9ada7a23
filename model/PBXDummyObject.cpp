/*
 * Logs the data of an object that got no class of its own.
 */
#include "model/PBXDummyObject.h"

#include "platform/Log.h"

void PBXDummyObject::initWithObjData(const plist::PlistRef& objData, PBXArchive&) {
  // Absent data is only reported; the banner below is still logged.
  if (!objData) platform::NSLog("Ooops. Attempt to init object with NULL data.");
  const plist::PlistRef isa = plist::valueForKey(objData, "isa");
  const std::string name = className();
  platform::NSLog("\n********** %@ (%@) **********\n%@\n ---------- %@ (%@) ----------\n", name, isa, objectData_, name,
                  isa);
}
