/*
 * Builds the users page: a toolbar with a record count, a navigator, the add, edit and delete
 * actions and a name search box, above a splitter that holds a read-only grid and the current
 * user's notes. The grid's rows come from tModeloUsuarios and are refilled by
 * Actualizar_Num_Usuarios. The table's current record drives the grid's selection through
 * mostrarActual, while picking a grid row, a search name or a navigator button moves the table.
 * While leyendo_ is set, the grid's row handler and both public refresh methods do nothing, which
 * stops each side from echoing the other.
 */
#include "users/PaginaUsuarios.h"

#include "users/CuentasUsuarios.h"
#include "users/ModeloUsuarios.h"

#include "engine/remote/RemoteSession.h"
#include "engine/remote/RemoteTable.h"
#include "framework/Acciones.h"
#include "framework/Colores.h"
#include "framework/Componentes.h"
#include "framework/Fuentes.h"
#include "framework/Hints.h"
#include "server/BarraPagina.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kAltoBoton = 30;

// One grid column: the table field it shows, its default display label in UTF-8, and its starting
// width in pixels.
struct tColumna {
    const char* campo;
    const char* etiqueta;
    int ancho;
};

// This order is the grid's column order and must match tModeloUsuarios::Columna, because
// crearRejilla gives the model the first four fields of campos_ and sets the column widths by
// index.
const tColumna kColumnas[] = {
    {"sUsuario", "Usuario", 122},
    {"sNombreCompleto", "Nombre completo", 207},
    {"sPrivilegios", "Derechos predefinidos", 169},
    {"sDerechos", "Derechos de acceso detallados", 400},
};

} // namespace

TPaginaUsuarios::TPaginaUsuarios(tEnlaceUsuarios enlace, QWidget* parent)
    : QWidget(parent), enlace_(std::move(enlace)), perfiles_(std::make_shared<tNombresPerfiles>())
{
    setObjectName(QStringLiteral("PaginaUsuarios"));
    // The actions the main window did not hand over are the page's own.
    auto propia = [this](QAction*& accion, const char* nombre, const QString& caption, const QString& hint) {
        if (!accion)
            accion = CrearAccion(this, QLatin1String(nombre), caption, hint);
    };
    propia(enlace_.AccAnadirUsr, "AccAnadirUsr", QStringLiteral("&A\u00f1adir usuario"),
           QStringLiteral("A\u00f1adir usuario|A\u00f1adir un nuevo usuario"));
    propia(enlace_.AccEditarUsr, "AccEditarUsr", QStringLiteral("&Editar usuario"),
           QStringLiteral("Editar usuario|Modificar los datos del usuario actual"));
    propia(enlace_.AccEliminarUsr, "AccEliminarUsr", QStringLiteral("E&liminar usuario"),
           QStringLiteral("Eliminar usuario|Eliminar el usuario actual"));
    propia(enlace_.AccLimpiarUsr, "AccLimpiarUsr", QString(),
           QStringLiteral("Limpiar el campo de b\u00fasqueda de usuario"));
    // Without a test from the main window, the page counts as active whenever it is visible.
    if (!enlace_.Pagina_Activa)
        enlace_.Pagina_Activa = [this] { return isVisible(); };

    crearCampos();
    // The fields are created before the table is set up and before the grid, which takes the first
    // entries of campos_.
    Preparar_Tabla_Usuarios(tabla(), perfiles_);

    PanelDatos = new QWidget(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    auto* exterior = new QVBoxLayout(this);
    exterior->setContentsMargins(0, 0, 0, 0);
    exterior->addWidget(PanelDatos);
    auto* columna = new QVBoxLayout(PanelDatos);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    // crearBarra and crearRejilla both need PanelDatos, and conectar needs every widget they
    // create, so it runs last.
    crearBarra();
    crearRejilla();
    columna->addWidget(tbPrincipal);
    columna->addWidget(Splitter, 1);
    conectar();
    // Nothing is searched yet, so clearing starts disabled; luUsuarioClick enables it once a user
    // is chosen.
    enlace_.AccLimpiarUsr->setEnabled(false);
}

// The table's calculated fields need nothing of the page, so the page may go before or after the table.
TPaginaUsuarios::~TPaginaUsuarios() = default;

zel::RemoteTable& TPaginaUsuarios::tabla() const
{
    // Precondition: the link must carry a users table, because it is dereferenced without a check.
    return *enlace_.TblUsuarios;
}

void TPaginaUsuarios::crearCampos()
{
    // The display labels of the fields the page and the editor show.
    for (const tColumna& c : kColumnas)
        campos_.append(new tCampo(QLatin1String(c.campo), QString::fromUtf8(c.etiqueta), this));
    // The access-area fields come after the grid columns, so campos_ begins with exactly the
    // kColumnas entries.
    for (const tAreaAcceso& area : AreasAcceso())
        campos_.append(new tCampo(QLatin1String(area.campo), QString::fromUtf8(area.etiqueta), this));
    for (tCampo* campo : std::as_const(campos_))
        campo->setObjectName(QStringLiteral("TblUsuarios") + campo->nombreCampo());
}

QString TPaginaUsuarios::Etiqueta(const QString& campo) const
{
    // The first field with that name wins, and an unknown name gives an empty string.
    for (const tCampo* c : campos_)
        if (c->nombreCampo() == campo)
            return c->displayLabel();
    return QString();
}

void TPaginaUsuarios::crearBarra()
{
    tbPrincipal = CrearBarraPagina(PanelDatos, QStringLiteral("tbPrincipal"));
    PonerHint(tbPrincipal, QStringLiteral("Buscar a un usuario"));

    PanelNumUsuarios = new QLabel(QStringLiteral("0"), tbPrincipal);
    PanelNumUsuarios->setObjectName(QStringLiteral("PanelNumUsuarios"));
    PanelNumUsuarios->setFixedSize(48, kAltoBoton);
    PanelNumUsuarios->setAlignment(Qt::AlignCenter);
    PanelNumUsuarios->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelNumUsuarios->setAutoFillBackground(true);
    // The count panel is filled with the palette's tooltip background colour.
    QPalette paleta = PanelNumUsuarios->palette();
    paleta.setColor(QPalette::Window, paleta.color(QPalette::ToolTipBase));
    PanelNumUsuarios->setPalette(paleta);
    PonerHint(PanelNumUsuarios, QStringLiteral("N\u00famero de usuarios"));
    PonerEstiloFuente(PanelNumUsuarios, true, ColorDiseno(ColorResaltado));
    tbPrincipal->addWidget(PanelNumUsuarios);

    DBNav = new tNavegadorDatos(tbPrincipal);
    DBNav->setObjectName(QStringLiteral("DBNav"));
    DBNav->setHints({QStringLiteral("Primer registro"), QStringLiteral("Registro anterior"),
                     QStringLiteral("Registro siguiente"), QStringLiteral("Ultimo registro")});
    tbPrincipal->addWidget(DBNav);
    tbPrincipal->addSeparator();
    // Each action button gets the height kAltoBoton, so it lines up with the count panel.
    for (QAction* accion : {enlace_.AccEditarUsr, enlace_.AccAnadirUsr}) {
        tbPrincipal->addAction(accion);
        if (QWidget* boton = tbPrincipal->widgetForAction(accion))
            boton->setFixedHeight(kAltoBoton);
    }
    tbPrincipal->addSeparator();
    tbPrincipal->addAction(enlace_.AccEliminarUsr);
    if (QWidget* boton = tbPrincipal->widgetForAction(enlace_.AccEliminarUsr))
        boton->setFixedHeight(kAltoBoton);

    luUsuario = new QComboBox(tbPrincipal);
    luUsuario->setObjectName(QStringLiteral("luUsuario"));
    luUsuario->setMaxVisibleItems(15);
    luUsuario->setMinimumWidth(150);
    auto* buscar = new QLabel(QStringLiteral("   &Buscar "), tbPrincipal);
    buscar->setObjectName(QStringLiteral("LblBuscar"));
    buscar->setBuddy(luUsuario);
    tbPrincipal->addWidget(buscar);
    tbPrincipal->addWidget(luUsuario);
    tbPrincipal->addAction(enlace_.AccLimpiarUsr);
    tbPrincipal->addSeparator();
}

void TPaginaUsuarios::crearRejilla()
{
    Splitter = new QSplitter(Qt::Vertical, PanelDatos);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    Splitter->setHandleWidth(4);

    // Only the grid fields go to the model, and their order gives its column numbers.
    QList<tCampo*> columnas = campos_.mid(0, int(std::size(kColumnas)));
    modelo_ = new tModeloUsuarios(columnas, this);
    DBGrid = new QTableView(Splitter);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setModel(modelo_);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setTabKeyNavigation(false);
    DBGrid->verticalHeader()->setDefaultSectionSize(18);
    DBGrid->verticalHeader()->setFixedWidth(12);
    DBGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid->horizontalHeader()->setHighlightSections(false);
    for (int i = 0; i < int(std::size(kColumnas)); ++i)
        DBGrid->setColumnWidth(i, kColumnas[i].ancho);
    DBGrid->setMinimumHeight(1);
    DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupUsuarios = new QMenu(this);
    PopupUsuarios->setObjectName(QStringLiteral("PopupUsuarios"));
    PopupUsuarios->addAction(enlace_.AccEditarUsr);
    PopupUsuarios->setDefaultAction(enlace_.AccEditarUsr);
    PopupUsuarios->addAction(enlace_.AccAnadirUsr);
    PopupUsuarios->addSeparator();
    PopupUsuarios->addAction(enlace_.AccEliminarUsr);

    mNotas = new QTextEdit(Splitter);
    mNotas->setObjectName(QStringLiteral("mNotas"));
    mNotas->setReadOnly(true);
    mNotas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mNotas->setMinimumHeight(1);
    Splitter->addWidget(DBGrid);
    Splitter->addWidget(mNotas);
    // Extra height goes to the grid, while the notes keep theirs; the panes start at 300 and 53
    // pixels.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setSizes({300, 53});
}

void TPaginaUsuarios::conectar()
{
    AlEjecutar(enlace_.AccAnadirUsr, this, [this] { AccAnadirUsrExecute(); });
    AlEjecutar(enlace_.AccEditarUsr, this, [this] { AccEditarUsrExecute(); });
    AlEjecutar(enlace_.AccEliminarUsr, this, [this] { AccEliminarUsrExecute(); });
    AlEjecutar(enlace_.AccLimpiarUsr, this, [this] { AccLimpiarUsrExecute(); });
    connect(DBGrid, &QTableView::doubleClicked, this, [this] { enlace_.AccEditarUsr->trigger(); });
    connect(DBGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& punto) { PopupUsuarios->popup(DBGrid->viewport()->mapToGlobal(punto)); });
    // A row the user picks moves the table to that record, and only when it is not already
    // current. The handler is skipped while leyendo_ is set, so selections made by mostrarActual
    // or by a model reset do not send the table anywhere.
    connect(DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& actual) {
                if (leyendo_ || !actual.isValid() || !tabla().isActive())
                    return;
                const qint64 registro = modelo_->filas().value(actual.row()).registro;
                if (registro != tabla().recordId())
                    EjecutarProtegido(this, [&] { tabla().gotoRecordId(registro); });
            });
    // buscando_ is raised only around the locate, so if Despues_Desplazar_Usuarios runs during the
    // move it keeps the chosen name instead of clearing the box.
    connect(luUsuario, &QComboBox::activated, this, [this](int indice) {
        // The move comes from the search box: its name stays shown.
        buscando_ = true;
        EjecutarProtegido(this, [this, indice] {
            // The item data is the IdRegistro that rellenarBusqueda stored with each name.
            if (indice >= 0 && tabla().isActive())
                tabla().locate(QStringLiteral("IdRegistro"), {luUsuario->itemData(indice)});
        });
        buscando_ = false;
        luUsuarioClick();
    });
    connect(DBNav, &tNavegadorDatos::pulsado, this, [this](tNavegadorDatos::Boton boton) {
        EjecutarProtegido(this, [this, boton] {
            // Focus moves to the grid before any move, even when the table is closed.
            DBNavBeforeAction();
            if (!tabla().isActive())
                return;
            switch (boton) {
            case tNavegadorDatos::Primero:
                tabla().first();
                break;
            case tNavegadorDatos::Anterior:
                tabla().prior();
                break;
            case tNavegadorDatos::Siguiente:
                tabla().next();
                break;
            case tNavegadorDatos::Ultimo:
                tabla().last();
                break;
            }
        });
    });
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
}

void TPaginaUsuarios::Actualizar_Num_Usuarios()
{
    // A refresh that arrives during a read is ignored.
    if (leyendo_)
        return;
    if (!tabla().isActive()) {
        PanelNumUsuarios->setText(QStringLiteral("0"));
        modelo_->Vaciar();
        rellenarBusqueda();
        mNotas->clear();
        return;
    }
    PanelNumUsuarios->setText(QString::number(tabla().recordCount()));
    // Outside browse state only the count changes, and the rows are left as they are.
    if (tabla().state() != zel::DatasetState::Browse)
        return;
    {
        // The search box shows the rows read, however the reading ends.
        const auto rellenar = qScopeGuard([this] { rellenarBusqueda(); });
        // Held during the read so that selection changes from the model reset do not move the
        // table; the rollback restores the flag even if Leer throws.
        const QScopedValueRollback<bool> leyendo(leyendo_, true);
        modelo_->Leer(tabla());
    }
    // After the refill, the selection is put back on the table's current record.
    mostrarActual();
}

void TPaginaUsuarios::rellenarBusqueda()
{
    // The key is read before the box is cleared, so the same user stays selected after the refill.
    // If the box showed IdRegistro 7 and 7 is still among the rows, findData finds it again; if
    // that user is gone it gives -1 and the box is left empty.
    const int clave = ClaveBusqueda();
    luUsuario->clear();
    for (const tModeloUsuarios::tFila& fila : modelo_->filas())
        luUsuario->addItem(fila.usuario, fila.id);
    luUsuario->setCurrentIndex(luUsuario->findData(clave));
}

int TPaginaUsuarios::ClaveBusqueda() const
{
    return luUsuario->currentIndex() >= 0 ? luUsuario->currentData().toInt() : -1;
}

void TPaginaUsuarios::mostrarActual()
{
    if (!tabla().isActive())
        return;
    const int fila = modelo_->filaDeRegistro(tabla().recordId());
    // Raised around the selection change so that currentRowChanged does not move the table back.
    leyendo_ = true;
    if (fila >= 0) {
        const QModelIndex indice = modelo_->index(fila, 0);
        DBGrid->selectionModel()->setCurrentIndex(indice, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
        DBGrid->scrollTo(indice);
    } else {
        // The current record has no row in the grid, so no row is selected.
        DBGrid->selectionModel()->clearSelection();
    }
    leyendo_ = false;
    // The notes always come from the table's current record, not from the model.
    mNotas->setPlainText(tabla().fieldByName(QStringLiteral("mNotas")).toString());
}

void TPaginaUsuarios::Despues_Desplazar_Usuarios()
{
    if (leyendo_)
        return;
    PanelNumUsuarios->setText(tabla().isActive() ? QString::number(tabla().recordCount()) : QStringLiteral("0"));
    mostrarActual();
    // Clearing is skipped while the user is in the search box or while a search is moving the
    // table.
    if (!luUsuario->hasFocus() && !buscando_)
        AccLimpiarUsrExecute();
}

void TPaginaUsuarios::editar(tModoEditor modo)
{
    tContextoEditor contexto;
    contexto.SesionAdmin = enlace_.SesionAdmin;
    contexto.TblUsuarios = enlace_.TblUsuarios;
    contexto.TblPrivilegios = enlace_.TblPrivilegios;
    // The editor shows the icon of the matching action; any mode other than create or edit takes
    // the delete action's icon.
    QAction* accion = modo == meCrear ? enlace_.AccAnadirUsr
                      : modo == meEditar ? enlace_.AccEditarUsr
                                         : enlace_.AccEliminarUsr;
    contexto.Icono = accion->icon();
    contexto.Etiqueta = [this](const QString& campo) { return Etiqueta(campo); };
    // An empty table has nobody to edit or delete.
    if (modo != meCrear && (!tabla().isActive() || tabla().recordCount() == 0))
        return;
    // The main window is the editor's parent, and focus goes back to the grid once the call
    // returns.
    Editar_Usuario(modo, contexto, window());
    DBGrid->setFocus();
}

void TPaginaUsuarios::AccAnadirUsrExecute()
{
    if (enlace_.Pagina_Activa())
        editar(meCrear);
}

void TPaginaUsuarios::AccEditarUsrExecute()
{
    // Enter in the open search list picks the highlighted user.
    if (luUsuario->view()->isVisible()) {
        const int fila = luUsuario->view()->currentIndex().row();
        luUsuario->hidePopup();
        if (fila >= 0) {
            luUsuario->setCurrentIndex(fila);
            // Emitting activated by hand runs the same search handler as a mouse pick.
            emit luUsuario->activated(fila);
        }
        return;
    }
    if (enlace_.Pagina_Activa())
        editar(meEditar);
}

void TPaginaUsuarios::AccEliminarUsrExecute()
{
    if (enlace_.Pagina_Activa())
        editar(meEliminar);
}

void TPaginaUsuarios::AccLimpiarUsrExecute()
{
    luUsuario->setCurrentIndex(-1);
    luUsuarioClick();
}

void TPaginaUsuarios::luUsuarioClick()
{
    // Clearing is offered only while the box shows a user.
    enlace_.AccLimpiarUsr->setEnabled(ClaveBusqueda() >= 0);
}

void TPaginaUsuarios::DBNavBeforeAction()
{
    DBGrid->setFocus();
}

void TPaginaUsuarios::SplitterMoved()
{
    // Keeps both panes at a minimum height m. If the grid is shorter than 2m, the notes get the
    // panel height minus the toolbar, 2m and the handle: with a panel of 500, a toolbar of 40, m
    // of 50 and a handle of 4, that is 356. If instead the notes are under m, they are set to m
    // and the grid takes the rest: sizes 430 and 30 become 410 and 50.
    const int m = kMinimoSplitter;
    QList<int> tamanos = Splitter->sizes();
    // The arithmetic below assumes exactly the two panes, the grid and the notes.
    if (tamanos.size() != 2)
        return;
    if (DBGrid->height() < 2 * m) {
        const int notas = PanelDatos->height() - tbPrincipal->height() - 2 * m - Splitter->handleWidth();
        const int total = tamanos[0] + tamanos[1];
        Splitter->setSizes({total - notas, notas});
    } else if (mNotas->height() < m) {
        const int total = tamanos[0] + tamanos[1];
        Splitter->setSizes({total - m, m});
    }
}
