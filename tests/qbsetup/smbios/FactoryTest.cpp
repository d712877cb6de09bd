/*
 * Exercises the singleton factory template through a small factory defined here, covering mode,
 * named parameters, reset and deletion. The first instance() call creates the object and leaves it
 * in a static slot, later calls return the same one, and reset() or a delete empties the slot
 * again. A count of live objects lets each test prove that nothing was leaked or deleted twice.
 */
#include "qbsetup/smbios/Factory.h"

#include <gtest/gtest.h>

namespace {

// An area factory of the test's own, shaped like the library's: virtual
// base IFactory, the template over it, a concrete class with defaults.
class ProbeFactory : public virtual factory::IFactory {
public:
    static ProbeFactory* instance();
    virtual int product() = 0;
};

// Raised by the constructor and lowered by the destructor of ProbeFactoryImpl, and expected to be
// back at 0 after each test.
int g_liveProbes = 0;

class ProbeFactoryImpl : public factory::TFactory<ProbeFactory> {
public:
    ProbeFactoryImpl() {
        // Defaults are set during construction, so a factory created after a reset has them again.
        setParameter("file", std::string("/nowhere"));
        setParameter("limit", 5u);
        ++g_liveProbes;
    }
    ~ProbeFactoryImpl() override { --g_liveProbes; }
    // Depends on the mode so that a test can see the setting reach the concrete class: mode 3
    // gives 30.
    int product() override { return getMode() * 10; }
};

// Defined below ProbeFactoryImpl because singleton() constructs that class and needs its full
// definition.
ProbeFactory* ProbeFactory::instance() {
    return factory::TFactory<ProbeFactory>::singleton<ProbeFactoryImpl>();
}

class FactoryTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The slot is looked at first because instance() would otherwise create a factory just to
        // reset it.
        if (factory::TFactory<ProbeFactory>::_instance)
            ProbeFactory::instance()->reset();
        EXPECT_EQ(0, g_liveProbes);
    }
};

TEST_F(FactoryTest, NewFactoryHasModeZeroAndItsDefaults) {
    ProbeFactory* f = ProbeFactory::instance();
    EXPECT_EQ(f, ProbeFactory::instance());
    EXPECT_EQ(0, f->getMode());
    EXPECT_EQ("/nowhere", f->getParameterString("file"));
    EXPECT_EQ(5u, f->getParameterNum("limit"));
    f->setMode(3);
    EXPECT_EQ(30, f->product());
}

TEST_F(FactoryTest, ParametersAreKeptPerNameAndKind) {
    ProbeFactory* f = ProbeFactory::instance();
    EXPECT_EQ("", f->getParameterString("absent"));
    // Asked twice to show that reading an absent name gives the same answer again.
    EXPECT_EQ("", f->getParameterString("absent"));
    EXPECT_EQ(0u, f->getParameterNum("absent"));
    f->setParameter("key", std::string("first"));
    f->setParameter("key", std::string("second"));
    // The number goes under the same name without disturbing the string, and within each kind the
    // latest value wins.
    f->setParameter("key", 9u);
    f->setParameter("key", 11u);
    EXPECT_EQ("second", f->getParameterString("key"));
    EXPECT_EQ(11u, f->getParameterNum("key"));
    // Keys are case-sensitive.
    EXPECT_EQ("", f->getParameterString("Key"));
}

TEST_F(FactoryTest, ResetDeletesOnceAndTheNextInstanceStartsAfresh) {
    ProbeFactory* f = ProbeFactory::instance();
    f->setMode(2);
    f->setParameter("file", std::string("/elsewhere"));
    // Deletes the factory itself, so f must not be used after this call.
    f->reset();
    EXPECT_EQ(nullptr, factory::TFactory<ProbeFactory>::_instance);
    EXPECT_EQ(0, g_liveProbes);
    ProbeFactory* again = ProbeFactory::instance();
    EXPECT_EQ(0, again->getMode());
    EXPECT_EQ("/nowhere", again->getParameterString("file"));
    again->reset();
    again = nullptr;
    // Reset through a factory not in the slot: the slot is already empty.
    ProbeFactoryImpl loose;
    // Called on an object with automatic storage, reset() must leave that object alone. The one
    // live probe is this local, which goes away at the end of the test, before TearDown counts.
    loose.reset();
    EXPECT_EQ(1, g_liveProbes);
}

TEST_F(FactoryTest, DeletingAnotherFactoryOfTheTypeDeletesTheSingleton) {
    ProbeFactory::instance();
    auto* loose = new ProbeFactoryImpl;
    EXPECT_EQ(2, g_liveProbes);
    // The destructor also deletes whatever is in the slot, so removing the loose object takes the
    // count from 2 straight to 0.
    delete loose;
    EXPECT_EQ(0, g_liveProbes);
    EXPECT_EQ(nullptr, factory::TFactory<ProbeFactory>::_instance);

    ProbeFactory* single = ProbeFactory::instance();
    // Here the object being deleted is the one in the slot, and the count of 0 shows that it is
    // destroyed once only.
    delete single;
    EXPECT_EQ(0, g_liveProbes);
    EXPECT_EQ(nullptr, factory::TFactory<ProbeFactory>::_instance);
}

TEST_F(FactoryTest, ThrowingConstructionLeavesTheSlotEmpty) {
    // A separate class from ProbeFactoryImpl, so the live count is not affected by the failed
    // construction.
    struct Failing : factory::TFactory<ProbeFactory> {
        Failing() { throw 1; }
        int product() override { return 0; }
    };
    EXPECT_THROW((factory::TFactory<ProbeFactory>::singleton<Failing>()), int);
    // An empty slot means that a later instance() call starts a new construction and does not
    // return a half-built object.
    EXPECT_EQ(nullptr, factory::TFactory<ProbeFactory>::_instance);
}

// The second class-tree shape: a factory derived from the template over
// IFactory itself, with its own template instance on top, holds two sets of
// mode and parameters and works on its own.
class LayeredFactory : public factory::TFactory<factory::IFactory> {};

TEST_F(FactoryTest, LayeredFactoryWorksOnItsOwnSet) {
    auto* f = new factory::TFactory<LayeredFactory>;
    f->setMode(4);
    f->setParameter("p", 1u);
    EXPECT_EQ(4, f->getMode());
    factory::TFactory<factory::IFactory>& inherited = *f;
    // The qualified name bypasses virtual dispatch. A plain getMode() would reach the outer layer
    // and return 4, while the inner layer still has its own mode of 0.
    EXPECT_EQ(0, inherited.factory::TFactory<factory::IFactory>::getMode());
    EXPECT_EQ(0u, inherited.factory::TFactory<factory::IFactory>::getParameterNum("p"));
    // Creating a factory directly with new does not put it in the slot, so the test has to delete
    // it itself.
    EXPECT_EQ(nullptr, factory::TFactory<factory::IFactory>::_instance);
    delete f;
}

}  // namespace
