// The progress windows of the structure check, half-way through each pass.
#include "structure/FormEstructura.h"
#include "tests/render/Render.h"

#include <QProgressBar>

namespace {

// Builds a window of type Ventana with the titles of one pass and a bar at posicion of maximo; for
// example, 2 of 5 fills two fifths of the bar.
template <class Ventana>
std::unique_ptr<QWidget> progreso(tTituloProgreso titulo, int posicion, int maximo)
{
    auto ventana = std::make_unique<Ventana>();
    ventana->Poner_Textos(titulo);
    // The maximum is set before the value, because QProgressBar ignores a value outside its
    // current range.
    ventana->BarraProgreso->setMaximum(maximo);
    ventana->BarraProgreso->setValue(posicion);
    return ventana;
}

} // namespace

ZEL_RENDER(FormEstructuraBdRed_formato, [] { return progreso<TFormEstructuraBdRed>(tpFormato, 1, 3); });
ZEL_RENDER(FormEstructuraBd_estructura, [] { return progreso<TFormEstructuraBd>(tpEstructura, 2, 5); });
