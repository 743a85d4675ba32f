#pragma once
// A settings class derives from MTaggedSettingsList<T> (or MTaggedSettingsListWithVer
// <T,K>) and registers one entry per member in its constructor; one generic routine
// then copies, reads and writes every member in registration order. The registration
// order is part of the document format: readers match values strictly in order.
#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MString.h"

template <class T>
class MTaggedSettingsList;

namespace MTaggedSettingsDetail {

template <class V>
inline constexpr bool kIsSettingsList = std::is_base_of_v<MTaggedSettingsList<V>, V>;

// Typed access through the pair for the value types members may have.
inline bool ReadValue(const MFilerTaggedPair& pair, const MString& tag, bool& out, bool def) {
  return pair.ReadBool(tag, out, def);
}
inline bool ReadValue(const MFilerTaggedPair& pair, const MString& tag, uint32_t& out, uint32_t def) {
  return pair.ReadUInt(tag, out, def);
}
inline bool ReadValue(const MFilerTaggedPair& pair, const MString& tag, int32_t& out, int32_t def) {
  return pair.ReadInt(tag, out, def);
}
inline bool ReadValue(const MFilerTaggedPair& pair, const MString& tag, double& out, double def) {
  return pair.ReadDouble(tag, out, def);
}
inline bool ReadValue(const MFilerTaggedPair& pair, const MString& tag, MString& out,
                      const MString& def) {
  return pair.ReadString(tag, out, def);
}
// Unsigned 16-bit members travel as "uint"; a number that does not fit is not taken.
inline bool ReadValue(const MFilerTaggedPair& pair, const MString& tag, uint16_t& out, uint16_t def) {
  uint32_t wide = def;
  if (!pair.ReadUInt(tag, wide, def) || wide > 0xFFFFu) return false;
  out = static_cast<uint16_t>(wide);
  return true;
}

inline bool WriteValue(const MFilerTaggedPair& pair, const MString& tag, bool value) {
  return pair.WriteBool(tag, value);
}
inline bool WriteValue(const MFilerTaggedPair& pair, const MString& tag, uint32_t value) {
  return pair.WriteUInt(tag, value);
}
inline bool WriteValue(const MFilerTaggedPair& pair, const MString& tag, int32_t value) {
  return pair.WriteInt(tag, value);
}
inline bool WriteValue(const MFilerTaggedPair& pair, const MString& tag, double value) {
  return pair.WriteDouble(tag, value);
}
inline bool WriteValue(const MFilerTaggedPair& pair, const MString& tag, const MString& value) {
  return pair.WriteString(tag, value);
}
inline bool WriteValue(const MFilerTaggedPair& pair, const MString& tag, uint16_t value) {
  return pair.WriteUInt(tag, value);
}

// Reads one value member: the destination receives the value read, or the default.
template <class V>
bool ReadMember(const MFilerTaggedPair& pair, const MString& tag, V& destination, const V& def) {
  V defaultValue = def;  // `def` may be the destination itself
  V value = defaultValue;
  const bool ok = ReadValue(pair, tag, value, defaultValue);
  destination = ok ? std::move(value) : std::move(defaultValue);
  return ok;
}

// Enters a section on each side of the pair separately, so that exactly the sides
// that entered are left again: leaving a side that did not enter would drop it out of
// its enclosing section and make every later read there miss.
class SectionScope {
 public:
  SectionScope(const MFilerTaggedPair& pair, const MString& tag) : m_pair(pair) {
    IInFilerTagged* reader = pair.GetReader();
    IOutFilerTagged* writer = pair.GetWriter();
    m_readerIn = reader != nullptr && reader->IntoElem(tag);
    m_writerIn = writer != nullptr && writer->IntoElem(tag);
    m_entered = (reader == nullptr || m_readerIn) && (writer == nullptr || m_writerIn);
  }
  SectionScope(const SectionScope&) = delete;
  SectionScope& operator=(const SectionScope&) = delete;

  bool Entered() const { return m_entered; }

  // Leaves the sides that entered; true when every present side entered and left.
  bool Leave() {
    bool ok = m_entered;
    if (m_readerIn) ok = m_pair.GetReader()->OutOfElem() && ok;
    if (m_writerIn) ok = m_pair.GetWriter()->OutOfElem() && ok;
    m_readerIn = m_writerIn = false;
    return ok;
  }

 private:
  const MFilerTaggedPair& m_pair;
  bool m_readerIn = false;
  bool m_writerIn = false;
  bool m_entered = false;
};

}  // namespace MTaggedSettingsDetail

template <class T>
class MTaggedSettingsList {
 public:
  // One registered member. Created with a reference count of 1; deletes itself when
  // the count falls to 0.
  class MSettingBase {
   public:
    explicit MSettingBase(const MString& tag) : m_tag(tag) {}
    MSettingBase(const MSettingBase&) = delete;
    MSettingBase& operator=(const MSettingBase&) = delete;
    virtual ~MSettingBase() = default;

    virtual void Copy(T& destination, const T& source) const = 0;
    virtual bool Read(T& destination, const T& defaults, const MFilerTaggedPair& pair) const = 0;
    virtual bool Write(const T& source, const MFilerTaggedPair& pair) const = 0;
    // A new entry for the same member, so that a copied object owns entries of its own.
    virtual MSettingBase* Duplicate() const = 0;

    void AddRef() { ++m_refCount; }
    void Release() {
      if (--m_refCount == 0) delete this;
    }
    const MString& GetTag() const { return m_tag; }

   private:
    MString m_tag;
    int32_t m_refCount = 1;
  };

  // A member bound by its position in T; serves any two objects of the class.
  template <class V>
  class MSettingReference : public MSettingBase {
   public:
    MSettingReference(const MString& tag, V T::*member) : MSettingBase(tag), m_member(member) {}

    void Copy(T& destination, const T& source) const override {
      destination.*m_member = source.*m_member;
    }

    bool Read(T& destination, const T& defaults, const MFilerTaggedPair& pair) const override {
      if constexpr (MTaggedSettingsDetail::kIsSettingsList<V>) {
        return ReadNested(destination.*m_member, defaults.*m_member, pair);
      } else {
        return MTaggedSettingsDetail::ReadMember(pair, this->GetTag(), destination.*m_member,
                                                 defaults.*m_member);
      }
    }

    bool Write(const T& source, const MFilerTaggedPair& pair) const override {
      if constexpr (MTaggedSettingsDetail::kIsSettingsList<V>) {
        MTaggedSettingsDetail::SectionScope section(pair, this->GetTag());
        if (!section.Entered()) {
          section.Leave();
          return false;
        }
        const bool written = (source.*m_member).Write(pair);
        const bool left = section.Leave();
        return written && left;
      } else {
        return MTaggedSettingsDetail::WriteValue(pair, this->GetTag(), source.*m_member);
      }
    }

    MSettingBase* Duplicate() const override {
      return new MSettingReference<V>(this->GetTag(), m_member);
    }

   private:
    bool ReadNested(V& nested, const V& nestedDefaults, const MFilerTaggedPair& pair) const {
      MTaggedSettingsDetail::SectionScope section(pair, this->GetTag());
      bool read = false;
      if (section.Entered()) {
        read = nested.Read(pair, nestedDefaults);
      } else {
        // A missing section is read as a section with every value missing: each
        // member takes its default. Nothing is read from the enclosing section.
        const MFilerTaggedPair nothing(nullptr, nullptr);
        nested.Read(nothing, nestedDefaults);
      }
      const bool left = section.Leave();
      nested.AfterRead();
      return read && left;
    }

    V T::*m_member;
  };

  // A member with a fixed default of its own, used by reads and by CopyFrom.
  template <class V>
  class MSettingReferenceWithDefault : public MSettingBase {
   public:
    MSettingReferenceWithDefault(const MString& tag, V T::*member, const V& defaultValue)
        : MSettingBase(tag), m_member(member), m_default(defaultValue) {}

    void Copy(T& destination, const T& /*source*/) const override {
      destination.*m_member = m_default;
    }
    bool Read(T& destination, const T& /*defaults*/, const MFilerTaggedPair& pair) const override {
      return MTaggedSettingsDetail::ReadMember(pair, this->GetTag(), destination.*m_member, m_default);
    }
    bool Write(const T& source, const MFilerTaggedPair& pair) const override {
      return MTaggedSettingsDetail::WriteValue(pair, this->GetTag(), source.*m_member);
    }
    MSettingBase* Duplicate() const override {
      return new MSettingReferenceWithDefault<V>(this->GetTag(), m_member, m_default);
    }

   private:
    V T::*m_member;
    V m_default;
  };

  MTaggedSettingsList() = default;
  // The copy gets entries of its own; the members are copied by the settings class.
  MTaggedSettingsList(const MTaggedSettingsList& other) : m_entries(DuplicateAll(other.m_entries)) {}
  // Entries describe the class, not the values: both objects keep their own.
  MTaggedSettingsList& operator=(const MTaggedSettingsList& /*other*/) { return *this; }
  virtual ~MTaggedSettingsList() { ReleaseAll(m_entries); }

  // Each member from `source` (this object when null); members registered with a
  // default of their own are reset to it instead.
  virtual void CopyFrom(const T* source) {
    const T& from = source != nullptr ? *source : Self();
    for (MSettingBase* entry : m_entries) entry->Copy(Self(), from);
  }

  // Every entry is read, also after a failure; true when each one was.
  virtual bool Read(const MFilerTaggedPair& pair, const T& defaults) {
    return ReadEntries(m_entries, pair, defaults);
  }

  // Every entry is written, also after a failure; true when each one was.
  virtual bool Write(const MFilerTaggedPair& pair) const {
    bool ok = true;
    for (MSettingBase* entry : m_entries) ok = entry->Write(Self(), pair) && ok;
    return ok;
  }

  // Called after a nested object has been read; the answer is not used.
  virtual bool AfterRead() { return true; }

 protected:
  using EntryList = std::vector<MSettingBase*>;

  // Registration, once per member from the settings class's constructor, in writing
  // order. Entries for another version than the list's go to that version's list.
  template <class V>
  void AddSetting(uint32_t version, V T::*member, const MString& tag) {
    AddEntry(version, new MSettingReference<V>(tag, member));
  }
  template <class V>
  void AddSetting(uint32_t version, V T::*member, const MString& tag,
                  const std::type_identity_t<V>& defaultValue) {
    AddEntry(version, new MSettingReferenceWithDefault<V>(tag, member, defaultValue));
  }

  // Takes over the registration's reference.
  virtual void AddEntry(uint32_t /*version*/, MSettingBase* entry) { Append(m_entries, entry); }

  static void Append(EntryList& list, MSettingBase* entry) {
    try {
      list.push_back(entry);
    } catch (...) {
      entry->Release();
      throw;
    }
  }

  bool ReadEntries(const EntryList& entries, const MFilerTaggedPair& pair, const T& defaults) {
    bool ok = true;
    for (MSettingBase* entry : entries) ok = entry->Read(Self(), defaults, pair) && ok;
    return ok;
  }

  static EntryList DuplicateAll(const EntryList& entries) {
    EntryList copy;
    try {
      copy.reserve(entries.size());
      for (MSettingBase* entry : entries) copy.push_back(entry->Duplicate());
    } catch (...) {
      ReleaseAll(copy);
      throw;
    }
    return copy;
  }

  static void ReleaseAll(EntryList& entries) {
    for (MSettingBase* entry : entries) entry->Release();
    entries.clear();
  }

  T& Self() { return static_cast<T&>(*this); }
  const T& Self() const { return static_cast<const T&>(*this); }

 private:
  EntryList m_entries;
};

// A settings list whose documents start with the unsigned value "Version". Documents
// of an older version are read with the entries registered for that version.
template <class T, class K = uint32_t>
class MTaggedSettingsListWithVer : public MTaggedSettingsList<T> {
  using Base = MTaggedSettingsList<T>;

 public:
  using typename Base::MSettingBase;

  explicit MTaggedSettingsListWithVer(K version) : m_version(version) {}
  MTaggedSettingsListWithVer(const MTaggedSettingsListWithVer& other)
      : Base(other), m_version(other.m_version) {
    try {
      for (const auto& [version, entries] : other.m_olderVersions) {
        m_olderVersions.emplace(version, Base::DuplicateAll(entries));
      }
    } catch (...) {
      ReleaseOlder();
      throw;
    }
  }
  MTaggedSettingsListWithVer& operator=(const MTaggedSettingsListWithVer& /*other*/) { return *this; }
  ~MTaggedSettingsListWithVer() override { ReleaseOlder(); }

  // Nothing is read, and the answer is false, when "Version" is missing.
  bool Read(const MFilerTaggedPair& pair, const T& defaults) override {
    uint32_t version = 0;
    if (!pair.ReadUInt(u"Version", version, 0)) return false;
    return ReadVersion(pair, defaults, static_cast<K>(version));
  }

  // Nothing more is written when "Version" cannot be.
  bool Write(const MFilerTaggedPair& pair) const override {
    if (!pair.WriteUInt(u"Version", static_cast<uint32_t>(m_version))) return false;
    return Base::Write(pair);
  }

  // This version's entries, or those registered for exactly `version`; false (and
  // nothing read) for a version without entries.
  virtual bool ReadVersion(const MFilerTaggedPair& pair, const T& defaults, K version) {
    if (version == m_version) return Base::Read(pair, defaults);
    const auto older = m_olderVersions.find(version);
    if (older == m_olderVersions.end()) return false;
    return Base::ReadEntries(older->second, pair, defaults);
  }

  K GetVersion() const { return m_version; }

 protected:
  void AddEntry(uint32_t version, MSettingBase* entry) override {
    if (static_cast<K>(version) == m_version) {
      Base::AddEntry(version, entry);
      return;
    }
    typename Base::EntryList* list = nullptr;
    try {
      list = &m_olderVersions[static_cast<K>(version)];
    } catch (...) {
      entry->Release();
      throw;
    }
    Base::Append(*list, entry);
  }

 private:
  void ReleaseOlder() {
    for (auto& [version, entries] : m_olderVersions) Base::ReleaseAll(entries);
    m_olderVersions.clear();
  }

  K m_version;
  std::map<K, typename Base::EntryList> m_olderVersions;
};
