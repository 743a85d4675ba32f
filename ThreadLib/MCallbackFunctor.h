#pragma once
// A callable bound to a member function of an object, so that engine threads can
// bind their events to members of any class.

class MCallbackFunctor {
 public:
  // Virtual so that an owner holding the base pointer deletes the whole functor.
  virtual ~MCallbackFunctor() = default;
  virtual void operator()() = 0;
};

template <class T>
class MCallbackFunctorImp : public MCallbackFunctor {
 public:
  using Member = void (T::*)();

  MCallbackFunctorImp(T* object, Member member) : m_object(object), m_member(member) {}

  void operator()() override { (m_object->*m_member)(); }

 private:
  T* m_object;
  Member m_member;
};

// Shorthand: MakeCallbackFunctor(this, &Class::Member), owned by the caller.
template <class T>
MCallbackFunctor* MakeCallbackFunctor(T* object, void (T::*member)()) {
  return new MCallbackFunctorImp<T>(object, member);
}
