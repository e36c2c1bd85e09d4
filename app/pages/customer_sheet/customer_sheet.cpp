/*
 * Turns the customer list of clienteController into a table and turns a choice into a write on
 * SellingController. Typing stores the text in busqueda and refreshes clientes; its changed signal
 * runs mostrarClientes, which redraws the label, the table and the buttons from the observable's
 * present state. The row button, a double click and Enter meet in seleccionar, which writes the
 * customer before closing the side sheet. The final-consumer dialog takes another path: it clears
 * the chosen customer, writes a name and then closes the sheet through cerrar.
 */
#include "pages/customer_sheet/customer_sheet.h"
#include "enum/estado_enum.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "controller/cliente_controller.h"
#include "controller/selling/selling_controller.h"
#include "pages/components/button.h"
#include "pages/components/column_fit.h"
#include "pages/components/dialog.h"
#include "pages/components/icons.h"
#include "pages/components/side_sheet.h"
#include "pages/components/tone.h"
#include "routes/app_router.h"
#include "service/backend/service_locator.h"

namespace {

// The order is shared with the cell indices in mostrarClientes, with kColumnaAccion and with the
// six weights given to ColumnFit; moving a title means changing all of them together.
const QStringList kColumnas{QStringLiteral("Identificación"), QStringLiteral("Razon Social/Nombre"),
                            QStringLiteral("Teléfono"),       QStringLiteral("Correo"),
                            QStringLiteral("Estado"),         QStringLiteral("Acción")};

// This column holds a cell widget rather than an item, so mostrarClientes has to clear it by hand
// for customers that cannot be chosen.
constexpr int kColumnaAccion = 5;

// Makes a cell that can be selected but not edited, since the flags leave out ItemIsEditable. The
// item has no owner until setItem hands it to the table.
QTableWidgetItem* celda(const QString& texto) {
    auto* item = new QTableWidgetItem(texto);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(texto);
    return item;
}

}  // namespace

// Builds the widgets first and connects to the customer list last, because mostrarClientes uses
// _estado, _tabla, _columnas and _masClientes without checking them for null.
CustomerSheet::CustomerSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CustomerSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);

    auto* titulo = new QHBoxLayout();
    _agregar = makeButton(QString(), ButtonVariant::ghost, this, QStringLiteral("agregarCliente"));
    setIcon(_agregar, QStringLiteral("add"));
    _agregar->setToolTip(QStringLiteral("Agregar Cliente"));
    connect(_agregar, &QPushButton::clicked, this, [this] {
        // The router is found before the sheet (and this button) goes away.
        AppRouter* router = AppRouter::of(SideSheet::of(this) ? SideSheet::of(this)->opener() : this);
        cerrar();
        // This is the selection held by ClienteController, not the one of the same name in
        // SellingController: the customer already chosen for the sale stays as it was.
        clienteController().clienteSeleccionado.set(std::nullopt);
        if (router) router->push(QStringLiteral("/customer/form"));
    });
    titulo->addWidget(_agregar);
    auto* tituloTexto = new QLabel(QStringLiteral("Agregar Cliente"), this);
    tituloTexto->setObjectName(QStringLiteral("cardTitle"));
    titulo->addWidget(tituloTexto, 1);
    layout->addLayout(titulo);

    auto* descripcion = new QHBoxLayout();
    auto* seleccione = new QLabel(QStringLiteral("Seleccione un cliente"), this);
    seleccione->setObjectName(QStringLiteral("cardDescription"));
    descripcion->addWidget(seleccione, 1);
    _final = makeButton(QStringLiteral("Final"), ButtonVariant::outline, this, QStringLiteral("final"));
    connect(_final, &QPushButton::clicked, this, &CustomerSheet::openFinalConsumerDialog);
    descripcion->addWidget(_final);
    layout->addLayout(descripcion);

    _busqueda = new QLineEdit(this);
    _busqueda->setObjectName(QStringLiteral("busqueda"));
    _busqueda->setPlaceholderText(QStringLiteral("Buscar"));
    addFieldIcon(_busqueda, QStringLiteral("search"), QLineEdit::LeadingPosition);
    // The text is stored before the refresh so that the new read runs under it. There is no pause
    // here: each change of the text asks for a refresh.
    connect(_busqueda, &QLineEdit::textChanged, this, [](const QString& texto) {
        ClienteController& c = clienteController();
        c.busqueda.set(texto);
        c.clientes.refresh();
    });
    layout->addWidget(_busqueda);

    _estado = new QLabel(this);
    _estado->setObjectName(QStringLiteral("estadoClientes"));
    _estado->setWordWrap(true);
    layout->addWidget(_estado);

    _tabla = new QTableWidget(0, static_cast<int>(kColumnas.size()), this);
    _tabla->setObjectName(QStringLiteral("clientes"));
    _tabla->setHorizontalHeaderLabels(kColumnas);
    _tabla->verticalHeader()->hide();
    _tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    _tabla->setSelectionMode(QAbstractItemView::SingleSelection);
    // The texts share the sheet's width, each title whole (a cell cut short reads whole in its
    // tooltip); the state and the choose button keep what they need.
    _columnas = new ColumnFit(_tabla, {2, 3, 2, 3, 0, 0});
    // A double click or Enter on a row chooses its customer, as its button does.
    connect(_tabla, &QTableWidget::cellDoubleClicked, this, [this](int fila, int) { elegirFila(fila); });
    // Enter has to be caught on the table itself, which receives the key press while it has the
    // focus; eventFilter handles it.
    _tabla->installEventFilter(this);
    layout->addWidget(_tabla, 1);

    _masClientes = new QLabel(this);
    _masClientes->setObjectName(QStringLiteral("masClientes"));
    _masClientes->setWordWrap(true);
    _masClientes->setStyleSheet(mutedTextStyle());
    _masClientes->hide();
    layout->addWidget(_masClientes);

    // The sheet as receiver ends this connection when it is destroyed, so a later change of the
    // list does not reach a deleted picker.
    connect(&clienteController().clientes, &ObservableBase::changed, this, &CustomerSheet::mostrarClientes);
    // Read afresh under the search of this moment: the customers page may have changed it, or the
    // customers, since the picker last read them.
    clienteController().clientes.refresh();
    // Draws the state the list is in right now, so the sheet does not wait for a changed signal to
    // show its first content.
    mostrarClientes();
}

SideSheet* CustomerSheet::open(QWidget* anchor) {
    return SideSheet::open(anchor, new CustomerSheet(), SheetSide::right, kPreferredWidth);
}

// Redraws the sheet from the observable alone, so it can run at any time and as often as needed.
// Loading is tested before the error: a retry after a failure reads "Cargando..." and not the old
// error text. In both cases the table is hidden, even if an earlier value is still there.
void CustomerSheet::mostrarClientes() {
    auto& clientes = clienteController().clientes;
    if (clientes.isLoading() || clientes.hasError()) {
        _estado->setText(clientes.isLoading() ? QStringLiteral("Cargando...") : clientes.error());
        _estado->setStyleSheet(clientes.isLoading() ? QString() : toneTextStyle(Tone::error));
        _estado->show();
        _tabla->hide();
        if (clientes.isLoading() && !clientes.hasValue()) clientes.result();  // starts the first run
        return;
    }
    _estado->hide();
    _tabla->show();
    // A copy, so the list being drawn stays the same for the whole loop. A missing value becomes
    // an empty list, which leaves the table with zero rows.
    const ClientesDelSelector encontrados = clientes.value().value_or(ClientesDelSelector{});
    const std::vector<ClienteModel>& lista = encontrados.items;
    _masClientes->setText(
        QStringLiteral("Se muestran los primeros %1 clientes: escriba más para acotar la búsqueda.")
            .arg(lista.size()));
    _masClientes->setVisible(encontrados.hayMas);
    _tabla->setRowCount(static_cast<int>(lista.size()));
    for (int fila = 0; fila < static_cast<int>(lista.size()); ++fila) {
        const ClienteModel& c = lista[static_cast<std::size_t>(fila)];
        _tabla->setItem(fila, 0, celda(c.identificacion));
        _tabla->setItem(fila, 1, celda(c.nombre));
        _tabla->setItem(fila, 2, celda(c.telefono.value_or(QString())));
        _tabla->setItem(fila, 3, celda(c.correo.value_or(QString())));
        _tabla->setItem(fila, 4, celda(etiquetaEstado(c.estado)));
        // setRowCount keeps the rows that remain, with their widgets. Without this, a row that
        // showed an active customer before and an inactive one now would keep the old button,
        // which chooses the earlier customer.
        _tabla->setCellWidget(fila, kColumnaAccion, nullptr);
        if (!elegible(c)) continue;
        QPushButton* elegir = makeButton(QStringLiteral("Seleccionar"), ButtonVariant::outline, _tabla,
                                         QStringLiteral("seleccionar:") + c.identificacion);
        // The customer is captured by copy because the list drawn here is gone when the function
        // returns, long before the click.
        connect(elegir, &QPushButton::clicked, this, [this, c] { seleccionar(c); });
        _tabla->setCellWidget(fila, kColumnaAccion, elegir);
    }
    _columnas->relayout();
}

// Rules out one state and lets the others through, so a state text this program does not know
// counts as eligible.
bool CustomerSheet::elegible(const ClienteModel& cliente) {
    return cliente.estado != texto(TipoEstado::des);
}

// Takes the row number as an index into the controller's list, which mostrarClientes draws in the
// same order. With three customers, rows 0 to 2 are accepted and -1 or 3 is ignored. Double click
// and Enter work on rows without a button too, so eligibility is tested again here.
void CustomerSheet::elegirFila(int fila) {
    const auto& clientes = clienteController().clientes;
    if (clientes.isLoading() || !clientes.hasValue() || !clientes.value()) return;
    const std::vector<ClienteModel>& lista = clientes.value()->items;
    if (fila < 0 || fila >= static_cast<int>(lista.size())) return;
    const ClienteModel& c = lista[static_cast<std::size_t>(fila)];
    if (elegible(c)) seleccionar(c);
}

bool CustomerSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _tabla && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && _tabla->currentRow() >= 0) {
            elegirFila(_tabla->currentRow());
            // Returning true keeps the key from the table. When no row is current, currentRow is
            // -1 and the event takes its normal way.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CustomerSheet::seleccionar(const ClienteModel& cliente) {
    serviceLocator().get<SellingController>().clienteSeleccionado.set(cliente);
    cerrar();
}

// Does nothing when the picker is not inside a side sheet, so the choice can be written without
// one.
void CustomerSheet::cerrar() {
    if (SideSheet* sheet = SideSheet::of(this)) sheet->close();
}

void CustomerSheet::openFinalConsumerDialog() {
    auto* cuerpo = new QWidget();
    auto* layout = new QVBoxLayout(cuerpo);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Nombre/Razón social:"), cuerpo));
    auto* nombre = new QLineEdit(cuerpo);
    nombre->setObjectName(QStringLiteral("nombreConsumidor"));
    nombre->setPlaceholderText(QStringLiteral("Juan Pérez"));
    layout->addWidget(nombre);

    auto* dialog = new Dialog(this, QStringLiteral("Consumidor Final"), cuerpo);
    dialog->addButton(QStringLiteral("Cancelar"), ButtonVariant::outline);
    // This button does not close the dialog by itself; the handler below calls finish once the
    // name has been accepted.
    dialog->addButton(QStringLiteral("Guardar"), ButtonVariant::primary, /*closes*/ false);
    // The connection belongs to the dialog and not to the sheet, so the sheet is watched through a
    // QPointer and tested before cerrar is called.
    QPointer<CustomerSheet> sheet(this);
    connect(dialog, &Dialog::buttonClicked, dialog, [dialog, nombre, sheet](const QString& boton) {
        if (boton != QLatin1String("Guardar")) return;
        // "  Ana " is stored as "Ana", and a name made of spaces becomes empty and is refused
        // below.
        const QString texto = nombre->text().trimmed();
        if (texto.isEmpty()) return;  // the dialog stays open
        SellingController& c = serviceLocator().get<SellingController>();
        // The customer is cleared along with setting the name, so the sale does not keep a
        // registered customer beside a final consumer.
        c.clienteSeleccionado.set(std::nullopt);
        c.consumidorFinal.set(texto);
        dialog->finish(QStringLiteral("Guardar"));
        if (sheet) sheet->cerrar();
    });
    dialog->open();
}
