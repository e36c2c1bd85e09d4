/*
 * Builds the application's side menu and starts what its entries offer: changing screen,
 * restoring, backing up or clearing the local data, and signing out. Static tables describe the
 * tiles and menu entries; rebuild() turns them into widgets again when the session or the
 * existence of users changes, filtered by restrictedShown(). That filter is display only:
 * restricted tiles and data actions have the profile checked again when they run. Lasting work
 * sits in static coroutines that hold a QPointer to the page beneath, since the drawer may be gone
 * by then, and they test that pointer after waiting, before they show anything.
 */
#include "pages/nav_drawer/nav_drawer.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

#include "controller/auth_controller.h"
#include "controller/data_maintenance.h"
#include "controller/usuario_controller.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/button.h"
#include "pages/components/database_upgrade_progress.h"
#include "pages/components/dialog.h"
#include "pages/components/file_dialogs.h"
#include "pages/components/icons.h"
#include "pages/components/palette.h"
#include "pages/components/toast.h"
#include "pages/components/tone.h"
#include "routes/app_router.h"
#include "service/fiscal/document_archive.h"
#include "utils/date_utils.h"
#include "utils/logger.h"

namespace {

// One navigation tile. The text serves as caption, as key for tile() and, after "tile:", as the
// button's object name, so two rows with the same text could not be told apart.
struct TileRow {
    const char* text;
    const char* path;
    // Used twice: rebuild() leaves the tile out for a profile without the right, and navigate()
    // reads the profile again on the click before it opens the path.
    bool restricted;
};

// "Cuenta" comes last, with the account menu at its end.
constexpr TileRow kTiles[] = {
    {"Vender", "/selling", false},
    {"Anulaciones", "/devoluciones", false},
    {"Notas credito referenciadas", "/notas-credito", false},
    {"Reporte", "/report", false},
    {"Productos", "/inventory", false},
    {"Usuarios", "/users", true},
    {"Clientes", "/customer", false},
    {"Log", "/userlogs", true},
};

// The back-office screens, shown and allowed as the restricted tiles are.
constexpr TileRow kGestion[] = {
    {"Asistencia", "/presence", true},
    {"Gastos", "/expenses", true},
    {"Pagos pendientes", "/due-payment", true},
    {"Alquileres", "/rent", true},
    {"Planillas", "/salaries", true},
    {"Notas de solicitud", "/request", true},
    {"Base de datos alojada", "/sync", true},
    {"Historial de firmas", "/firmas", true},
    {"Documentos por asentar", "/por-asentar", true},
};

// The condition under which rebuild() offers a menu entry. The three conditions other than
// "always" are worked out anew at each rebuild from the session and the profile.
enum class Shown { restricted, always, signedOut, signedIn };

// One entry of the account menu. The value is stored as the action's data and compared in the
// handler that rebuild() connects, so a new row also needs a branch there or choosing it does
// nothing.
struct MenuRow {
    const char* text;
    const char* value;
    Shown shown;
};

// The rows appear in this order. Signed in with a restricted profile, the menu reads Restaurar,
// Backup, Resetear, Tienda, API Logs, Logout; signed out without the right to restricted entries,
// it reads Tienda, Login.
constexpr MenuRow kMenu[] = {
    {"Restaurar", "restore", Shown::restricted}, {"Backup", "backup", Shown::restricted},
    {"Resetear", "clear", Shown::restricted},    {"Tienda", "store", Shown::always},
    {"Login", "login", Shown::signedOut},        {"API Logs", "apiLogs", Shown::signedIn},
    {"Logout", "logout", Shown::signedIn},
};

// The local database's file kind, named in the restore toast.
constexpr const char* kFileKind = "SQLite";

// Whether the profile read now may take a restricted action; one that cannot be read may not.
QCoro::Task<bool> restringidaPermitida() {
    // An exception while reading the profile must not leave this coroutine: its callers await it
    // without a try of their own, and would then end without telling the user anything.
    try {
        QCoro::Task<bool> comprobada = accionRestringidaPermitida();
        co_return co_await std::move(comprobada);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer el perfil del usuario"), errorText(e));
    }
    // Reached only after an exception, so a profile that could not be read counts as a refusal.
    co_return false;
}

// The selectors match object names given in the constructor ("drawerHeader", "drawerProduct",
// "drawerTiles"); renaming a widget there silently drops its style. The text is built once, not
// for each drawer.
const QString kHeaderStyle =
    withPalette(QStringLiteral("#drawerHeader { background: @primary; border-radius: 8px; }"
                               "#drawerHeader QLabel { color: @onPrimary; background: transparent; }"
                               "#drawerProduct { font-size: 32pt; font-weight: 700; }"
                               "#drawerTiles QPushButton { text-align: left; padding: 8px 12px; }"));

// The picture of the tile that leads to `path`; none for a path without one.
QString tileIcon(const QString& path) {
    // Built on the first call and kept. The keys must equal the paths of kTiles and kGestion
    // letter for letter; "/" belongs to "Cuenta", which is in neither table.
    static const QHash<QString, QString> icons{{"/selling", "sell"},
                                               {"/devoluciones", "circle-minus"},
                                               {"/notas-credito", "circle-minus"},
                                               {"/report", "report"},
                                               {"/inventory", "inventory"},
                                               {"/users", "person"},
                                               {"/customer", "people"},
                                               {"/userlogs", "log"},
                                               {"/", "account"},
                                               {"/presence", "check"},
                                               {"/expenses", "receipt"},
                                               {"/due-payment", "calendar"},
                                               {"/rent", "open"},
                                               {"/salaries", "spreadsheet"},
                                               {"/request", "edit"},
                                               {"/sync", "sync"},
                                               {"/firmas", "lock"},
                                               {"/por-asentar", "sync"}};
    // A path without an entry gives an empty QString, which addTile() takes as "set no icon".
    return icons.value(path);
}

// Finds the router from the widget given, so the anchor must still exist. When no router is found
// the request is dropped without a message.
void go(QWidget* anchor, const QString& path) {
    if (AppRouter* router = AppRouter::of(anchor)) router->go(path);
}

// As go(), through the router's push; here just the login entry uses it.
void push(QWidget* anchor, const QString& path) {
    if (AppRouter* router = AppRouter::of(anchor)) router->push(path);
}

const QString kResetText =
    QStringLiteral("Esta acción no se puede deshacer. Eliminará permanentemente sus datos..");
// What the clearing removes and what it keeps, and where: numbered documents are archived beside the
// master key before anything is removed, so a later restore brings them back.
QString resetScope() {
    // The path is worked out when the dialog is built and written with the platform's separators,
    // so the user can paste it into the file manager.
    return QStringLiteral(
               "Se eliminan de esta base de datos los usuarios, la tienda, el certificado, los "
               "clientes, los productos, las ventas y los demás registros.\n"
               "Se conservan, fuera de la base de datos: cada factura, nota de crédito y venta "
               "numerada, con sus líneas, su estado y su CUFE, archivada en «%1» junto a la clave "
               "maestra (una restauración posterior las recupera); el número más alto emitido (la "
               "próxima factura sigue después de él); los envíos cuyo resultado aún no se conoce; y la "
               "configuración de la instalación.")
        .arg(QDir::toNativeSeparators(DocumentArchive::filePath()));
}

// One wording for a profile that lacks the right, whether the refusal comes from this file's check
// or from the result of a data operation. Callers make sure first that the anchor still exists.
void refuse(QWidget* anchor) {
    Toast::show(anchor, ToastKind::error, QStringLiteral("Acción no permitida"),
                QStringLiteral("Su perfil no permite esta acción."));
}

// A progress over `anchor` with `texto`, shown on its first percent.
std::function<void(double)> progresoMostrado(QPointer<QWidget> anchor, QString texto) {
    // Starts null and is captured by copy; the mutable lambda fills its own copy on the first
    // percent, so work that never reports shows no progress at all. A deleted widget makes the
    // pointer null again and a later percent would create another, which is why quitarProgreso()
    // is called after the work has ended.
    QPointer<DatabaseUpgradeProgress> shown;
    return [anchor, shown, texto](double percent) mutable {
        // The page can be closed while the work goes on; its reports are then dropped.
        if (!anchor) return;
        if (!shown) {
            shown = new DatabaseUpgradeProgress(anchor);
            shown->setText(texto);
            shown->setAutoFillBackground(true);
            // No layout places this widget: it is laid by hand over the whole anchor, and raise()
            // puts it above the siblings already there. The filled background keeps the page from
            // showing through.
            shown->setGeometry(anchor->rect());
            shown->show();
            shown->raise();
        }
        shown->setPercent(percent);
    };
}

// The widget is found again by its name: the listener keeps its own copy of the pointer.
void quitarProgreso(const QPointer<QWidget>& anchor) {
    // A null anchor is accepted, so the coroutines can call this right after a wait, before their
    // own test.
    if (!anchor) return;
    // Looks at direct children only, so a progress that belongs to a widget deeper in the page is
    // left alone. Removal is deferred to the event loop.
    for (DatabaseUpgradeProgress* p : anchor->findChildren<DatabaseUpgradeProgress*>(
             QString::fromLatin1(DatabaseUpgradeProgress::kObjectName), Qt::FindDirectChildrenOnly))
        p->deleteLater();
}

// What the user is told of a restore that ran, or was refused or cancelled.
void avisarRestauracion(QWidget* anchor, const RestauracionDeDatos& restaurada) {
    // Turns each outcome into one toast. The caller has already tested the anchor, which is used
    // here without a check.
    switch (restaurada.resultado) {
        case RestauracionDeDatos::Resultado::restaurada: {
            // Documents issued after the backup, kept from the replaced data, are counted.
            QString description = QStringLiteral("Asegúrese de que se importen todos los datos");
            // Optional sentences are appended to the fixed text, each with its leading full stop.
            // With 3 documents kept and none archived, the text gains only ". Se conservaron 3
            // documentos emitidos…"; a count of 0 adds nothing.
            if (restaurada.documentosConservados > 0)
                description += QStringLiteral(
                                   ". Se conservaron %1 documentos emitidos que la copia no tenía "
                                   "(facturas o notas de crédito)")
                                   .arg(restaurada.documentosConservados);
            if (restaurada.documentosEnArchivo > 0)
                description += QStringLiteral(
                                   ". %1 documentos quedaron en el archivo de documentos de esta "
                                   "instalación: son de otra tienda, sucursal o punto de facturación que "
                                   "los de la copia")
                                   .arg(restaurada.documentosEnArchivo);
            // Each unreadable entry gets a line of its own, and a single one is enough to turn the
            // toast from success into warning, though the restore itself went through.
            for (const QString& entrada : restaurada.entradasIlegibles) description += u'\n' + entrada;
            Toast::show(anchor,
                        restaurada.entradasIlegibles.isEmpty() ? ToastKind::success : ToastKind::warning,
                        QStringLiteral("Restauración Existosa!"), description);
            break;
        }
        // Also the outcome restore() starts from, so closing the file chooser without a choice
        // ends here.
        case RestauracionDeDatos::Resultado::cancelada:
            Toast::show(anchor, ToastKind::info, QStringLiteral("Restauración cancelada"),
                        QStringLiteral("No se eligió ningún archivo; los datos siguen como estaban."));
            break;
        case RestauracionDeDatos::Resultado::sinPermiso:
            refuse(anchor);
            break;
        // The detail of the failure comes first and the assurance about the data after it, in one
        // sentence run.
        case RestauracionDeDatos::Resultado::fallida:
            Toast::show(anchor, ToastKind::error, QStringLiteral("No se pudo restaurar"),
                        restaurada.detalle + QStringLiteral(". Los datos siguen como estaban."));
            break;
    }
}

}  // namespace

// Lays out the parts that last as long as the drawer: header, scroll area, an empty column for the
// tiles and an empty menu. The contents that depend on the user are left to rebuild(), which needs
// all of these members and therefore comes last.
NavDrawer::NavDrawer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NavDrawer"));
    setStyleSheet(kHeaderStyle);
    // On a short window (800x600) the tiles, "Cuenta" and the "Gestión" group scroll instead of
    // being cut off below the window's edge.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("drawerScroll"));
    // The content follows the viewport's width. Together with the horizontal bar switched off this
    // makes the word-wrapped labels break within the drawer rather than widen it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("drawerContent"));
    scroll->setWidget(inner);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* header = new QFrame(inner);
    header->setObjectName(QStringLiteral("drawerHeader"));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    auto* product = new QLabel(QStringLiteral("Kestrova"), header);
    product->setObjectName(QStringLiteral("drawerProduct"));
    // The moment the drawer was built. rebuild() does not touch this label, so the time stands
    // still while the drawer is open.
    _now = new QLabel(dateWithTime().format(QDateTime::currentDateTime()), header);
    _now->setObjectName(QStringLiteral("drawerNow"));
    _name = new QLabel(header);
    _name->setObjectName(QStringLiteral("drawerAccountName"));
    // Names and addresses are data typed by users; as plain text, a "<b>" in one is shown as
    // written and not taken as markup.
    _name->setTextFormat(Qt::PlainText);
    // A long name or profile ("Super Admin") wraps inside the drawer's width instead of being cut.
    _name->setWordWrap(true);
    QFont bold = _name->font();
    bold.setBold(true);
    _name->setFont(bold);
    _email = new QLabel(header);
    _email->setObjectName(QStringLiteral("drawerAccountEmail"));
    _email->setTextFormat(Qt::PlainText);
    _email->setWordWrap(true);
    headerLayout->addWidget(product);
    headerLayout->addWidget(_now);
    headerLayout->addSpacing(8);
    headerLayout->addWidget(_name);
    headerLayout->addWidget(_email);
    layout->addWidget(header);

    auto* tiles = new QWidget(inner);
    tiles->setObjectName(QStringLiteral("drawerTiles"));
    _tiles = new QVBoxLayout(tiles);
    _tiles->setContentsMargins(0, 0, 0, 0);
    _tiles->setSpacing(2);
    layout->addWidget(tiles);
    // Takes up the height left over, so that a short list of tiles stays at the top under the
    // header.
    layout->addStretch();

    // A child of the drawer, not of the button that opens it: rebuild() replaces the button each
    // time while the menu is kept and only refilled.
    _menu = new QMenu(this);
    _menu->setObjectName(QStringLiteral("accountMenu"));

    // The session and the existence of users are the two inputs of restrictedShown(), so both must
    // lead to a rebuild. With this drawer as receiver, Qt drops the connections when it is
    // destroyed.
    connect(&authController().sesion, &ObservableBase::changed, this, &NavDrawer::rebuild);
    connect(&usuarioController().existenUsuarios, &ObservableBase::changed, this, &NavDrawer::rebuild);
    // The signals report later changes only; the first contents have to be put in by hand.
    rebuild();
}

NavDrawer::~NavDrawer() = default;

// Answers for display, from the profile held in memory at this moment. Actions must not rely on
// it, as the drawer may have been open for a while; they go through restringidaPermitida() or a
// check of their own.
bool NavDrawer::restrictedShown() const {
    return puedeAdministrarUsuarios(
        perfilEfectivo(authController().usuarioEnSesion(), usuarioController().existenUsuarios.value()));
}

// Creates the button without a parent; adding it to the layout gives it the tiles' widget as
// parent. The caller enters the returned pointer in _tileButtons or _gestionButtons, which is what
// makes it visible to tile() and the text lists.
QPushButton* NavDrawer::addTile(const QString& text, const QString& path, bool restricted) {
    QPushButton* button = makeButton(text, ButtonVariant::ghost, nullptr, QStringLiteral("tile:") + text);
    if (const QString icon = tileIcon(path); !icon.isEmpty()) setIcon(button, icon);
    // Path and flag are captured by value because the arguments are references that end with this
    // call, long before a click.
    connect(button, &QPushButton::clicked, this, [this, path, restricted] { navigate(path, restricted); });
    _tiles->addWidget(button);
    return button;
}

// Throws away the tiles and menu entries and makes them anew from the tables. User, sign-in state
// and right are read once at the top, so header, tiles and menu agree with each other.
void NavDrawer::rebuild() {
    const std::optional<UsuarioModel> usuario = authController().usuarioEnSesion();
    const bool signedIn = usuario.has_value();
    const bool restricted = restrictedShown();

    // A user "Ana" with the profile "Admin" gives "Ana - Admin". With nobody signed in both sides
    // are empty and just " - " is left, and the address line below is empty.
    _name->setText((usuario ? usuario->nombre : QString()) + QStringLiteral(" - ") +
                   (usuario ? usuario->perfil : QString()));
    _email->setText(usuario ? usuario->correo.value_or(QString()) : QString());

    // takeAt() hands over the layout item but not its widget, so both have to be disposed of. The
    // widget goes by deleteLater() because the change that led here may have been set off by a
    // signal of one of these very buttons.
    while (QLayoutItem* item = _tiles->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // The lists hold plain pointers to the buttons just given up, and are emptied before anything
    // can look them up again.
    _tileButtons.clear();
    _gestionButtons.clear();
    for (const TileRow& row : kTiles)
        if (!row.restricted || restricted)
            _tileButtons << addTile(QString::fromUtf8(row.text), QString::fromUtf8(row.path), row.restricted);

    // "Cuenta" with the three dots of the account menu at its end.
    auto* account = new QWidget;
    auto* accountLayout = new QHBoxLayout(account);
    accountLayout->setContentsMargins(0, 0, 0, 0);
    QPushButton* cuenta =
        makeButton(QStringLiteral("Cuenta"), ButtonVariant::ghost, account, QStringLiteral("tile:Cuenta"));
    setIcon(cuenta, tileIcon(QStringLiteral("/")));
    connect(cuenta, &QPushButton::clicked, this, [this] { navigate(QStringLiteral("/"), false); });
    // Listed after the rows of kTiles, so tileTexts() ends with "Cuenta". The button sits in a row
    // widget of its own and is deleted along with that row at the next rebuild.
    _tileButtons << cuenta;
    // Kept out of _tileButtons: it has no text and is no destination, so tileTexts() and tile() do
    // not know it.
    _menuButton = makeButton(QString(), ButtonVariant::ghost, account, QStringLiteral("accountMenuButton"));
    setIcon(_menuButton, QStringLiteral("more-vertical"));
    _menuButton->setToolTip(QStringLiteral("Cuenta"));
    // A push button does not take ownership of its menu, so deleting this button at the next
    // rebuild leaves the menu intact.
    _menuButton->setMenu(_menu);
    accountLayout->addWidget(cuenta, 1);
    accountLayout->addWidget(_menuButton);
    _tiles->addWidget(account);

    // Heading and group are added as a whole or not at all. Without the right _gestionButtons
    // stays empty, and gestionTexts() returns an empty list.
    if (restricted) {
        auto* group = new QLabel(QStringLiteral("Gestión"));
        group->setObjectName(QStringLiteral("drawerGroup:Gestión"));
        QFont bold = group->font();
        bold.setBold(true);
        group->setFont(bold);
        group->setContentsMargins(12, 12, 12, 4);
        _tiles->addWidget(group);
        for (const TileRow& row : kGestion)
            _gestionButtons << addTile(QString::fromUtf8(row.text), QString::fromUtf8(row.path),
                                       row.restricted);
    }

    // Deletes the actions the menu owns, and their connections with them, so an entry is never
    // connected twice.
    _menu->clear();
    for (const MenuRow& row : kMenu) {
        // For a signed-in user without the right: "store" passes as always shown, "apiLogs" and
        // "logout" as signedIn, while "restore", "backup" and "clear" fail on the right and
        // "login" on the session.
        const bool shown = row.shown == Shown::always || (row.shown == Shown::restricted && restricted) ||
                           (row.shown == Shown::signedOut && !signedIn) ||
                           (row.shown == Shown::signedIn && signedIn);
        if (!shown) continue;
        QAction* action = _menu->addAction(QString::fromUtf8(row.text));
        // What menuValues() returns and choose() compares with; it does not depend on the caption.
        action->setData(QString::fromLatin1(row.value));
        const QString value = QString::fromLatin1(row.value);
        // Entries that carry on over the page call closeDrawer() in the argument, so the drawer is
        // closed before the work starts and the page is what they receive. "restore" differs: its
        // toast is shown on the drawer, which stays open.
        connect(action, &QAction::triggered, this, [this, value] {
            if (value == "restore") {
                askRestore();
            } else if (value == "backup") {
                backup(closeDrawer());
            } else if (value == "clear") {
                askReset();
            } else if (value == "store") {
                go(closeDrawer(), QStringLiteral("/store"));
            } else if (value == "login") {
                push(closeDrawer(), QStringLiteral("/login"));
            } else if (value == "apiLogs") {
                go(closeDrawer(), QStringLiteral("/apiLogs"));
            } else if (value == "logout") {
                logout(closeDrawer());
            }
        });
    }
}

QStringList NavDrawer::tileTexts() const {
    QStringList texts;
    for (const QPushButton* button : _tileButtons) texts << button->text();
    return texts;
}

QStringList NavDrawer::gestionTexts() const {
    QStringList texts;
    for (const QPushButton* button : _gestionButtons) texts << button->text();
    return texts;
}

// Lists what the last rebuild offered, not the whole table, since entries that do not apply are
// not added to the menu.
QStringList NavDrawer::menuTexts() const {
    QStringList texts;
    for (const QAction* action : _menu->actions()) texts << action->text();
    return texts;
}

QStringList NavDrawer::menuValues() const {
    QStringList values;
    for (const QAction* action : _menu->actions()) values << action->data().toString();
    return values;
}

// Searches the navigation tiles first and then the "Gestión" group, and returns the first with
// exactly this caption. Null means that the tile is not shown to the present profile or does not
// exist. The next rebuild invalidates the pointer.
QPushButton* NavDrawer::tile(const QString& text) const {
    for (QPushButton* button : _tileButtons + _gestionButtons)
        if (button->text() == text) return button;
    return nullptr;
}

QString NavDrawer::accountName() const {
    return _name->text();
}

QString NavDrawer::accountEmail() const {
    return _email->text();
}

// Goes through the real action, so it meets the same handler and the same checks as a click. True
// means the entry was found and triggered, not that its work is done: the coroutines may still be
// waiting.
bool NavDrawer::choose(const QString& value) {
    for (QAction* action : _menu->actions()) {
        if (action->data().toString() != value) continue;
        action->trigger();
        // Leaves at once: the handler may have closed the drawer or refilled the menu, and the
        // remaining pointers of the list could be stale.
        return true;
    }
    return false;
}

// Callers take the returned widget as anchor and leave the drawer's members alone afterwards.
// Without a scaffold nothing is closed, and the window serves as anchor.
QWidget* NavDrawer::closeDrawer() {
    AppScaffold* scaffold = AppScaffold::of(this);
    if (!scaffold) return window();
    scaffold->closeDrawer();
    return scaffold;
}

// The drawer is closed in both cases, so a refused profile sees the message over the page. The
// task of the restricted way is dropped: a QCoro task starts at once and runs on without its
// handle.
void NavDrawer::navigate(const QString& path, bool restricted) {
    QWidget* anchor = closeDrawer();
    if (restricted)
        navigateIfAllowed(anchor, path);
    else
        go(anchor, path);
}

// Static, with its arguments by value: references or the drawer itself could be gone when the wait
// for the profile ends.
QCoro::Task<void> NavDrawer::navigateIfAllowed(QPointer<QWidget> anchor, QString path) {
    QCoro::Task<bool> comprobada = restringidaPermitida();
    const bool permitida = co_await std::move(comprobada);
    // The page may have been destroyed during the wait; there is then neither a place for a
    // message nor a router to look up.
    if (!anchor) co_return;
    if (!permitida)
        refuse(anchor);
    else
        go(anchor, path);
}

void NavDrawer::askRestore() {
    // The drawer stays open; the toast carries the choice of the file.
    QWidget* scaffold = AppScaffold::of(this);
    // Worked out now and captured by the toast's action instead of the drawer, which may be closed
    // by the time the user presses "Seleccionar".
    QPointer<QWidget> anchor = scaffold ? scaffold : window();
    Toast::show(this, ToastKind::info, QString::fromUtf8(kRestoreTitle),
                QStringLiteral("Seleccione el archivo %1 para restaurar").arg(QString::fromLatin1(kFileKind)),
                ToastOptions().action(QStringLiteral("Seleccionar"), [anchor] { restore(anchor); }));
}

// Runs in a fixed order: right, file, review, confirmation where needed, restore, message. The
// steps up to the confirmation can stop the whole without a change to the data, and the anchor is
// tested after each wait.
QCoro::Task<void> NavDrawer::restore(QPointer<QWidget> anchor) {
    // The file is asked for only of a profile that may restore; the restore checks again as it runs.
    QCoro::Task<bool> comprobada = restringidaPermitida();
    const bool permitida = co_await std::move(comprobada);
    if (!anchor) co_return;
    if (!permitida) {
        refuse(anchor);
        co_return;
    }
    QCoro::Task<std::optional<QString>> eligiendo =
        FileDialogs::openFile(anchor, QStringLiteral("Restaurar Backup"));
    const std::optional<QString> archivo = co_await std::move(eligiendo);
    if (!anchor) co_return;
    // The restore's progress over the window while it runs (a large backup takes minutes); gone with
    // its end, whatever the outcome. The review before it, which reads both databases, shows its own.
    const auto progreso = progresoMostrado(anchor, QStringLiteral("Restaurando la copia de seguridad…"));
    // Starts as cancelled, so that without a chosen file the code drops straight to the common end
    // and the user gets the cancelled message.
    RestauracionDeDatos restaurada{RestauracionDeDatos::Resultado::cancelada, 0, {}};
    if (archivo) {
        // Before anything changes: whose backup it is and what it replaces and drops, confirmed by
        // the user when it is another store's or drops records entered since.
        QCoro::Task<RevisionDeBackup> revisando = revisarBackup(
            *archivo, progresoMostrado(anchor, QStringLiteral("Revisando la copia de seguridad…")));
        const RevisionDeBackup revisada = co_await std::move(revisando);
        // Taken away before the result is looked at, so neither the question nor an error message
        // appears under the review's progress. The restore has a listener of its own and makes its
        // own widget.
        quitarProgreso(anchor);
        if (!anchor) co_return;
        switch (revisada.resultado) {
            case RevisionDeBackup::Resultado::sinPermiso:
                refuse(anchor);
                co_return;
            case RevisionDeBackup::Resultado::fallida:
                Toast::show(anchor, ToastKind::error, QStringLiteral("No se pudo restaurar"),
                            revisada.detalle + QStringLiteral(". Los datos siguen como estaban."));
                co_return;
            case RevisionDeBackup::Resultado::revisada:
                break;
        }
        // Handed to the restore even when nothing was asked: it then reads only the two stores
        // again.
        std::optional<RevisionDeRestauracion> confirmada = revisada.revision;
        // The question comes up only when the review calls for it; otherwise the restore goes
        // ahead with no further step for the user.
        if (revisada.revision.pideConfirmacion()) {
            QCoro::Task<bool> preguntando =
                Dialog::confirm(anchor, revisada.revision.titulo(), revisada.revision.texto(),
                                QStringLiteral("Cancelar"), QStringLiteral("Restaurar de todos modos"));
            const bool aceptada = co_await std::move(preguntando);
            if (!anchor) co_return;
            if (!aceptada) {
                Toast::show(anchor, ToastKind::info, QStringLiteral("Restauración cancelada"),
                            QStringLiteral("No se restauró la copia; los datos siguen como estaban."));
                co_return;
            }
        }
        // Handed to the restore to say what it is waiting for. It can be called long after this
        // point, hence its own copy of the pointer and the test inside.
        const auto esperando = [anchor](const QString& que) {
            if (anchor) Toast::show(anchor, ToastKind::info, QStringLiteral("Restauración en espera"), que);
        };
        QCoro::Task<RestauracionDeDatos> restaurando =
            restaurarBackup(*archivo, progreso, confirmada, esperando);
        restaurada = co_await std::move(restaurando);
    }
    // Comes before the anchor test and before the final toast, whatever the outcome, so the page
    // is uncovered when the message appears.
    quitarProgreso(anchor);
    if (!anchor) co_return;
    avisarRestauracion(anchor, restaurada);
}

// Leaves the check of the right to crearBackup(), which reports a lack of it as an outcome of its
// own. If the page closes meanwhile, only the message is lost: the coroutine still waits for the
// copy to end.
QCoro::Task<void> NavDrawer::backup(QPointer<QWidget> anchor) {
    QCoro::Task<CopiaDeDatos> copiando = crearBackup();
    const CopiaDeDatos copia = co_await std::move(copiando);
    if (!anchor) co_return;
    switch (copia.resultado) {
        case CopiaDeDatos::Resultado::hecha:
            Toast::show(anchor, ToastKind::success, QStringLiteral("Backup Existosa!"),
                        QStringLiteral("Todos tus datos en la carpeta de descargas"));
            break;
        case CopiaDeDatos::Resultado::sinPermiso:
            refuse(anchor);
            break;
        case CopiaDeDatos::Resultado::fallida:
            Toast::show(anchor, ToastKind::error, QStringLiteral("No se pudo crear el backup"),
                        copia.detalle);
            break;
    }
}

// Builds the confirmation form and hands the dialog to reset() on "Continuar". The two share no
// members, only object names: "resetClave", "resetBackup" and "resetError" are looked up there and
// must be kept in step.
void NavDrawer::askReset() {
    QWidget* anchor = closeDrawer();
    const std::optional<UsuarioModel> usuario = authController().usuarioEnSesion();
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const QString& text : {kResetText, resetScope()}) {
        auto* label = new QLabel(text, body);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    // The signed-in user confirms with his password; with nobody signed in (no user exists yet)
    // there is none to ask.
    if (usuario) {
        auto* clave = new QLineEdit(body);
        clave->setObjectName(QStringLiteral("resetClave"));
        clave->setEchoMode(QLineEdit::Password);
        clave->setPlaceholderText(QStringLiteral("Contraseña de ") + usuario->nombre);
        layout->addWidget(clave);
    }
    // Hidden until needed, then used for two kinds of text: why the clearing was refused, and what
    // it is waiting for.
    auto* error = new QLabel(body);
    error->setObjectName(QStringLiteral("resetError"));
    error->setWordWrap(true);
    error->setStyleSheet(toneTextStyle(Tone::error));
    error->hide();
    layout->addWidget(error);
    auto* respaldo =
        new QCheckBox(QStringLiteral("Crear un backup en la carpeta de descargas antes de borrar"), body);
    respaldo->setObjectName(QStringLiteral("resetBackup"));
    // A backup is made unless the user takes the mark away; if it fails, reset() reports that
    // nothing was removed.
    respaldo->setChecked(true);
    layout->addWidget(respaldo);

    auto* dialog = new Dialog(anchor, QString::fromUtf8(kResetTitle), body);
    dialog->addButton(QStringLiteral("Cancelar"), ButtonVariant::outline, true);
    // "Continuar" keeps the dialog up until the data is gone.
    dialog->addButton(QStringLiteral("Continuar"), ButtonVariant::destructive, false);
    // The handler belongs to the dialog itself, so it captures a QPointer rather than a plain
    // pointer, and ends with the dialog.
    QPointer<Dialog> guard = dialog;
    connect(dialog, &Dialog::buttonClicked, dialog, [guard](const QString& text) {
        if (text != QStringLiteral("Continuar") || !guard) return;
        // Every button is disabled, so the clearing cannot be started twice nor the dialog
        // cancelled by button while it runs. After a refusal that allows another try, reset()
        // enables them again.
        for (const QString& button : guard->buttonTexts()) guard->button(button)->setEnabled(false);
        reset(guard.data());
    });
    dialog->open();
}

// Carries out the clearing for the form made by askReset(). Refusals the user can remedy keep the
// dialog open; lack of permission and the end of the clearing close it.
QCoro::Task<void> NavDrawer::reset(QPointer<QWidget> dialogWidget) {
    QPointer<Dialog> dialog = qobject_cast<Dialog*>(dialogWidget.data());
    // The page under the dialog, for the toasts and the way home once the dialog is gone.
    QPointer<QWidget> page = dialog ? dialog->parentWidget() : nullptr;
    // A refusal before anything is removed: shown under the form, the dialog stays for another try.
    const auto stay = [&](const QString& why) {
        if (!dialog) return;
        auto* error = dialog->findChild<QLabel*>(QStringLiteral("resetError"));
        error->setText(why);
        error->show();
        for (const QString& button : dialog->buttonTexts()) dialog->button(button)->setEnabled(true);
    };
    // The field exists only when somebody was signed in as the dialog was built. Without it an
    // empty password is passed on. Both fields are read before the first wait, while the dialog is
    // still there.
    const auto* campo = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("resetClave")) : nullptr;
    const auto* respaldo = dialog ? dialog->findChild<QCheckBox*>(QStringLiteral("resetBackup")) : nullptr;
    // While an exchange with the service finishes, the dialog says what the clearing waits for.
    const auto esperando = [dialog](const QString& que) {
        if (!dialog) return;
        auto* aviso = dialog->findChild<QLabel*>(QStringLiteral("resetError"));
        aviso->setText(que);
        aviso->show();
    };
    QCoro::Task<BorradoDeDatos> borrando =
        borrarTodosLosDatos(campo ? campo->text() : QString(), respaldo && respaldo->isChecked(), esperando);
    const BorradoDeDatos borrado = co_await std::move(borrando);
    switch (borrado.resultado) {
        // Trying again would not help without the right, so the dialog is closed and the refusal
        // shown over the page.
        case BorradoDeDatos::Resultado::sinPermiso:
            if (dialog) dialog->finish(QStringLiteral("Cancelar"));
            if (page) refuse(page);
            co_return;
        case BorradoDeDatos::Resultado::claveIncorrecta:
            stay(QStringLiteral("La contraseña no es correcta; no se borró nada."));
            co_return;
        case BorradoDeDatos::Resultado::backupFallido:
            stay(QStringLiteral("No se pudo crear el backup (") + borrado.detalle +
                 QStringLiteral("); no se borró nada."));
            co_return;
        // The detail is shown alone here, as a complete message, and the form stays usable.
        case BorradoDeDatos::Resultado::archivoFallido:
            stay(borrado.detalle);
            co_return;
        case BorradoDeDatos::Resultado::borrados:
        case BorradoDeDatos::Resultado::borradoFallido:
            break;
    }
    // Whether or not the reset failed, the dialog closes and the application goes home.
    if (!dialog) co_return;
    // The page pointer was taken from the dialog at the start, since finishing the dialog may
    // remove the means of finding it.
    dialog->finish(QStringLiteral("Continuar"));
    go(page ? page.data() : nullptr, QStringLiteral("/"));
}

// Success needs no message of its own; the session's change signal also rebuilds an open drawer.
// Only a failure is told, and it is logged even when the page is gone.
QCoro::Task<void> NavDrawer::logout(QPointer<QWidget> anchor) {
    try {
        // The page stays; every view that watches the session shows nobody signed in.
        co_await authController().cerrarSesion();
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo cerrar la sesión"), errorText(e));
        if (anchor)
            Toast::show(anchor, ToastKind::error, QStringLiteral("No se pudo cerrar la sesión"),
                        QString::fromUtf8(e.what()));
    }
}
