/*
 * Shows the users screen in two layers: Users decides from the session and the loaded data whether
 * to wait, refuse or show the content, and UserList draws the searchable table inside that
 * content. Both read their state from usuarioController() and redraw when its observables signal a
 * change, so a refresh started anywhere reaches them the same way. Opening the form takes two
 * ordered steps: the record, or nullopt for a new user, goes into usuarioSeleccionado, and then
 * the path is opened. A password reset runs as a coroutine that may outlive the list that began
 * it.
 */
#include "pages/users/users_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "controller/auth_controller.h"
#include "controller/perfil_mostrado.h"
#include "controller/usuario_controller.h"
#include "enum/estado_enum.h"
#include "enum/perfil_enum.h"
#include "pages/components/column_fit.h"
#include "pages/components/icons.h"
#include "pages/components/list_state.h"
#include "pages/components/toast.h"
#include "pages/components/tone.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/users/page_seams.h"
#include "pages/users/reset_clave_dialog.h"

namespace {

// Shared by the refusal label of the page and by the toast of a reset that was denied.
const QString kSinPermiso = QStringLiteral("No tienes permiso para ver esta página.");

}  // namespace

UserList::UserList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _buscar = new QLineEdit;
    _buscar->setObjectName(QStringLiteral("buscar"));
    _buscar->setPlaceholderText(QStringLiteral("Buscar"));
    addFieldIcon(_buscar, QStringLiteral("search"), QLineEdit::LeadingPosition);
    // The field takes up the search kept in the controller. This comes before textChanged is
    // connected below, so filling it does not call buscar().
    _buscar->setText(usuarioController().busqueda.value().value_or(QString()));
    layout->addWidget(_buscar);

    // The column numbers are fixed in render() too: the texts fill 0 to 4 and the buttons sit at 5
    // and 6. A new column means changing the headers, the ColumnFit list and those numbers
    // together.
    _table = new QTableWidget(0, 7);
    _table->setObjectName(QStringLiteral("tabla"));
    _table->setHorizontalHeaderLabels(
        {"Identificación", "Usuario", "Nombre", "Perfil", "Estado", "Editar", "Resetear"});
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->verticalHeader()->setVisible(false);
    // The texts share the page's width, each title whole; profile, state and buttons keep theirs.
    _columnas = new ColumnFit(_table, {2, 3, 3, 0, 0, 0, 0});
    _state = new ListState(_table, QStringLiteral("No hay información"));
    connect(_state, &ListState::retryRequested, this, [] { usuarioController().usuarios.refresh(); });
    layout->addWidget(_state, 1);
    // The list leaves the Super Admin out; it says so, so that an empty list is not read as no users.
    _superAdminAparte = new QLabel(QStringLiteral(
        "El Super Admin no aparece en esta lista: se administra aparte, desde Cuenta (cambio y "
        "recuperación de su contraseña)."));
    _superAdminAparte->setObjectName(QStringLiteral("superAdminAparte"));
    _superAdminAparte->setWordWrap(true);
    _superAdminAparte->setStyleSheet(toneTextStyle(Tone::info));
    // Only render() shows it, once a loaded list turns out to have left someone out.
    _superAdminAparte->hide();
    layout->addWidget(_superAdminAparte);

    connect(_buscar, &QLineEdit::textChanged, this, &UserList::buscar);
    // The list is the context object, so Qt drops the connection when the list is destroyed and
    // the controller goes on without it.
    connect(&usuarioController().usuarios, &ObservableBase::changed, this, &UserList::render);
    // The controller lives for the whole process: users written since it last ran show at once.
    QTimer::singleShot(0, this, [] { usuarioController().usuarios.refresh(); });
    // Draws at once whatever the controller holds now; the refresh queued above runs later, from
    // the event loop.
    render();
}

// Runs at each change of the text. A text equal to the stored search asks for the users again; a
// different one becomes the stored search. With nothing stored, even an emptied field counts as
// different, since an optional holding "" is not equal to an empty optional.
void UserList::buscar(const QString& texto) {
    UsuarioController& c = usuarioController();
    if (c.busqueda.value() == std::optional<QString>(texto))
        c.usuarios.refresh();
    else
        c.busqueda.set(texto);
}

// Loading and error are ruled out first, because the value is dereferenced right after them. Those
// early returns leave the table rows and the Super Admin note as they were.
void UserList::render() {
    const auto& usuarios = usuarioController().usuarios;
    if (usuarios.isLoading()) {
        _state->showLoading();
        return;
    }
    if (usuarios.hasError()) {
        _state->showError(usuarios.error());
        return;
    }
    const std::vector<UsuarioModel>& todos = *usuarios.value();
    // A "Super Admin" is neither listed nor reachable from here.
    std::vector<UsuarioModel> listados;
    // The profile is compared as text, exactly and with case, against the text of the enum value.
    for (const UsuarioModel& u : todos)
        if (u.perfil != texto(TipoPerfil::superAdmin)) listados.push_back(u);
    // With five users of whom one is a Super Admin, 4 < 5 shows the note. With the Super Admin
    // alone, 0 < 1 shows it beside the empty state.
    _superAdminAparte->setVisible(listados.size() < todos.size());
    if (listados.empty()) {
        _state->showEmpty();
        return;
    }

    // The table owns the items and cell widgets it is given, so the rows are rebuilt in full with
    // no deletes here.
    _table->clearContents();
    _table->setRowCount(static_cast<int>(listados.size()));
    for (int r = 0; r < static_cast<int>(listados.size()); ++r) {
        const UsuarioModel& u = listados[r];
        // The position in this list is the column number. A user without correo gets an empty
        // cell, which keeps the later texts in their columns.
        const QStringList cells{u.identificacion, u.correo.value_or(QString()), u.nombre, u.perfil,
                                etiquetaEstadoDeUsuario(u.estado)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);  // whole where its column cuts it
            _table->setItem(r, c, item);
        }

        auto* editarBoton = new QToolButton;
        editarBoton->setObjectName(QStringLiteral("editar"));
        editarBoton->setArrowType(Qt::RightArrow);
        editarBoton->setAutoRaise(true);
        // The user is captured by copy: u refers into listados, which is gone when render()
        // returns, long before a click.
        connect(editarBoton, &QToolButton::clicked, this, [this, u] { editar(u); });
        _table->setCellWidget(r, 5, editarBoton);

        auto* resetearBoton = new QToolButton;
        resetearBoton->setObjectName(QStringLiteral("resetear"));
        setIcon(resetearBoton, QStringLiteral("refresh"));
        resetearBoton->setText(QStringLiteral("↺"));
        resetearBoton->setToolTip(QStringLiteral("Resetear contraseña"));
        resetearBoton->setStyleSheet(toneTextStyle(Tone::error));
        resetearBoton->setAutoRaise(true);
        // The QPointer turns null if the list is destroyed while the reset is waiting.
        connect(resetearBoton, &QToolButton::clicked, this,
                [this, u] { resetear(QPointer<UserList>(this), u); });
        _table->setCellWidget(r, 6, resetearBoton);
    }
    _columnas->relayout();
    _state->showContent();
}

// The path carries no record, so the user is put in the controller before the form is opened.
void UserList::editar(const UsuarioModel& usuario) {
    usuarioController().usuarioSeleccionado.set(usuario);
    admin_pages::abrir(this, QStringLiteral("/users/form"));
}

// Static, with its arguments by value: the coroutine frame keeps its own copies across each wait,
// and nothing reads this, which may be gone by then. self is tested again after each co_await.
QCoro::Task<void> UserList::resetear(QPointer<UserList> self, UsuarioModel usuario) {
    // Named before it is awaited: GCC 12 mishandles temporaries inside a co_await expression.
    QCoro::Task<std::optional<QString>> pedida =
        ResetClaveForm::pedir(self, usuario.nombre, usuario.identificacion);
    const std::optional<QString> clave = co_await std::move(pedida);
    // No password given, or the list gone: it ends here, before any change is requested.
    if (!clave || !self) co_return;
    QCoro::Task<CambioDeUsuario> reseteo = resetearClaveDeUsuario(usuario, *clave);
    const CambioDeUsuario hecho = co_await std::move(reseteo);
    // The reset has already been answered at this point; only the toast is skipped.
    if (!self) co_return;
    switch (hecho.resultado) {
        case CambioDeUsuario::Resultado::hecho:
            Toast::show(self, ToastKind::success, QStringLiteral("Contraseña reseteada"),
                        QStringLiteral("El usuario ya puede ingresar con la nueva contraseña."));
            break;
        case CambioDeUsuario::Resultado::sinPermiso:
            Toast::show(self, ToastKind::error, QStringLiteral("Error"), kSinPermiso);
            break;
        // Both outcomes share one message, completed with the detail of the result. There is no
        // default case, so a result added to the enum shows no toast until it gets a case here.
        case CambioDeUsuario::Resultado::fallido:
        case CambioDeUsuario::Resultado::sinSuperAdmin:
            Toast::show(self, ToastKind::error, QStringLiteral("Error"),
                        conMotivo(QStringLiteral("No se pudo actualizar la contraseña"), hecho.detalle));
            break;
    }
}

Users::Users(QWidget* parent) : AppScaffold(QStringLiteral("Usuarios"), parent) {
    _refrescar = addTitleButton(QStringLiteral("Refrescar"), ButtonVariant::ghost, QStringLiteral("refresh"));
    connect(_refrescar, &QPushButton::clicked, this, [] { usuarioController().usuarios.refresh(); });
    auto* body = new QWidget;
    _stack = new QStackedLayout(body);
    // An empty page, shown until it is known whether this user may see the list.
    _waiting = new QWidget;
    _refusal = new QLabel(kSinPermiso);
    _refusal->setObjectName(QStringLiteral("sinPermiso"));
    _refusal->setAlignment(Qt::AlignCenter);
    _stack->addWidget(_waiting);
    _stack->addWidget(_refusal);
    setDrawer([] { return new NavDrawer; });
    setBody(body);

    // Either source can change the answer, so a new session or profile is judged again while the
    // page is open.
    connect(&authController().sesion, &ObservableBase::changed, this, &Users::render);
    connect(&usuarioController().existenUsuarios, &ObservableBase::changed, this, &Users::render);
    QTimer::singleShot(0, this, [] { usuarioController().existenUsuarios.refresh(); });
    render();
}

void Users::render() {
    const bool known = authController().sesion.hasValue() && usuarioController().existenUsuarios.hasValue();
    // The profile is looked at only once both values are there; until then the user is neither
    // allowed nor refused.
    const bool allowed = known && puedeAdministrarUsuarios(perfilMostrado());
    _refrescar->setVisible(allowed);
    // Content built earlier is kept here, only covered by the empty page, and returns as it was if
    // the user is still allowed.
    if (!known) {
        _stack->setCurrentWidget(_waiting);
        return;
    }
    // Deleting the content takes its UserList along and removes it from the stack. The pointer is
    // nulled in the same step, so a later permitted render builds a new one.
    if (!allowed) {
        // The list is not only hidden: it is not there to be read.
        delete std::exchange(_content, nullptr);
        _stack->setCurrentWidget(_refusal);
        return;
    }
    // Built at the first permitted render and reused by the following ones, so a repeated signal
    // does not reset the list.
    if (!_content) _stack->addWidget(_content = buildContent());
    _stack->setCurrentWidget(_content);
}

// Returns a widget without a parent; adding it to the stack in render() gives it one.
QWidget* Users::buildContent() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new UserList, 1);

    auto* agregar = new QToolButton;
    agregar->setObjectName(QStringLiteral("agregar"));
    agregar->setText(QStringLiteral("+"));
    setIcon(agregar, QStringLiteral("add"));
    agregar->setToolTip(QStringLiteral("Agregar"));
    agregar->setMinimumSize(48, 48);
    // The context is content, not the page, so the connection ends when render() deletes the
    // content.
    connect(agregar, &QToolButton::clicked, content, [this] {
        // Clears a user left there by an earlier edit, which the form would otherwise be opened
        // with.
        usuarioController().usuarioSeleccionado.set(std::nullopt);
        admin_pages::abrir(this, QStringLiteral("/users/form"));
    });
    auto* fab = new QHBoxLayout;
    fab->addStretch();
    fab->addWidget(agregar);
    layout->addLayout(fab);
    return content;
}
