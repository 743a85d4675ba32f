#pragma once
// Bases of classes that stream themselves through a tagged reader/writer pair: such a
// class provides ReadImpTagged and WriteImpTagged for its content, and is read or
// written inside an element whose name its caller chooses.
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"

namespace Zelto::Libraries {

// Marks a class as part of the streaming family.
class StreamableBase {
 public:
  virtual ~StreamableBase() = default;

 protected:
  StreamableBase() = default;
  StreamableBase(const StreamableBase&) = default;
  StreamableBase& operator=(const StreamableBase&) = default;
};

// A base class that holds data of a streamed class but is not streamed on its own.
template <class Base>
class NotStreamable : public Base, public StreamableBase {
 public:
  using Base::Base;
};

// T streams itself; Base is what T derives from besides.
template <class T, class Base>
class Streamable : public Base {
 public:
  using Base::Base;

  // Enters the element `tag`, reads T's content, leaves the element (also after a
  // failed read); true only when all three succeed. An MException of the content
  // passes on.
  virtual bool ReadTagged(const MFilerTaggedPair& pair, const MString& tag) {
    return InElement(pair, tag, [&] { return static_cast<T*>(this)->ReadImpTagged(pair); });
  }
  // The same for writing; the element is created.
  virtual bool WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const {
    return InElement(pair, tag, [&] { return static_cast<const T*>(this)->WriteImpTagged(pair); });
  }
};

}  // namespace Zelto::Libraries
