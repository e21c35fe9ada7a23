#include "model/PBXDummyObject.h"

#include "platform/Log.h"

void PBXDummyObject::initWithObjData(const platform::PlistRef& objData, PBXArchive&) {
  if (!objData) platform::NSLog("Ooops. Attempt to init object with NULL data.");
  objectData_ = objData;
  const platform::PlistRef isa = platform::valueForKey(objData, "isa");
  const std::string name = className();
  platform::NSLog("\n********** %@ (%@) **********\n%@\n ---------- %@ (%@) ----------\n", name, isa,
                  objectData_, name, isa);
}
