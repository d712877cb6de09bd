// One supported system model of a package (a Model element) with the
// dependencies that hold for the whole system.
#ifndef QBSETUP_PACKAGE_QBPACKAGESYSTEM_H
#define QBSETUP_PACKAGE_QBPACKAGESYSTEM_H

#include "qbsetup/package/QBDependency.h"
#include "qbsetup/framework/QBString.h"

#include <vector>

class QBPackageSystem {
public:
    // No system id: the stand-in for "any system".
    QBPackageSystem();
    explicit QBPackageSystem(const QBUString& text);
    QBPackageSystem(const QBPackageSystem& other) = default;
    QBPackageSystem& operator=(const QBPackageSystem& other) = default;
    virtual ~QBPackageSystem();

    void parse(const QBUString& text);

    // A model whose systemID could not be read has no id and matches no
    // system, not even one whose id reads as 0.
    bool matches(const int& systemID) const { return m_hasSystemID && m_systemID == systemID; }
    bool hasSystemID() const { return m_hasSystemID; }
    int getSystemID() const { return m_systemID; }

    std::vector<QBDependency> getDependencies() const { return m_dependencies; }
    const std::vector<QBDependency>& dependencies() const { return m_dependencies; }
    QBDependency getDependency(int index) const { return m_dependencies.at(static_cast<std::size_t>(index)); }
    QBUString getText() const { return m_text; }

private:
    QBUString m_text;
    std::vector<QBDependency> m_dependencies;
    int m_systemID;
    bool m_hasSystemID;
};

#endif
