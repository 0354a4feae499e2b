#include "agreement/eula_screen.h"

#include "store/client_store.h"

#include <QCheckBox>

namespace oskavin {

EulaScreen::EulaScreen(QWidget *screen, ClientStore &store, std::function<void()> accepted)
    : QObject(screen), screen_(screen), store_(store), accepted_(std::move(accepted))
{
}

void EulaScreen::accept_eula()
{
    accepted_();
}

bool EulaScreen::agree_var() const
{
    return agree_box && agree_box->isChecked();
}

} // namespace oskavin
