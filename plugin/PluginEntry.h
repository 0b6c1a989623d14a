#pragma once

// Where the product is put together: the processor of core/ with the editor of ui/. Only the
// plug-in formats, the app and what tests the whole editor link this.

namespace tarn::plugin
{

/** Makes every processor's createEditor give the product's editor. */
void installEditor() noexcept;

} // namespace tarn::plugin
