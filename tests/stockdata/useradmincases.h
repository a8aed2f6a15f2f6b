#pragma once

#include <QString>

namespace replikat::test {

// passwd, remove-user and users through replikat-company on `company` (a folder or a server
// address), which holds the user MANAGER with an empty password and no other user. The same
// cases run on both stores.
void CheckUserAdministration(const QString& company);

} // namespace replikat::test
