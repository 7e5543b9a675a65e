/*
 * Maps a device error code to its name by indexing a table that lists the enum's names in enum
 * order, offset by the lowest code. The static_asserts tie the table to the enum: its length must
 * equal the span of codes, the highest code must be 71 and E_NONE must be 0. Adding a code
 * therefore means changing the table, the enum and these checks together.
 */
#include "link/errorcodes.h"

#include <iterator>

namespace vx {

namespace {

// The names of DeviceError, in the same order.
constexpr const char *errorNames[] = {
    "E_MIN",
    "E_TIMEDOUT",
    "E_PERIODIC",
    "E_BUF_REACQ_FAILED",
    "E_NO_BUFFER_SPACE",
    "E_NO_MEMORY",
    "E_CANIO_BAD",
    "E_CANIO_NOT_LOCKED",
    "E_CANIO_MSG_NOT_INIT",
    "E_INVALID",
    "E_THREAD_CANCELED",
    "E_NONE",
    "err_flash_not_init",
    "err_flash_transmit_failed",
    "err_flash_poll_we_failed",
    "err_flash_poll_ready_failed",
    "err_flash_busy",
    "err_flash_transfer_error",
    "err_flash_dma_transfer_error",
    "err_flash_dma_panic",
    "err_flash_sector_erase_stalled",
    "err_flash_block_erase_stalled",
    "err_flash_sector_erase_failed",
    "err_flash_block_erase_failed",
    "err_flash_erase_panic",
    "err_flash_command_failed",
    "err_flash_addr_invalid",
    "err_flash_read_failed",
    "err_flash_read_panic",
    "err_flash_cfg_too_much",
    "err_flash_cfg_size_mismatch",
    "err_flash_cfg_crc_err",
    "err_flash_cfg_validate_failed",
    "err_flash_cfg_desc_write_failed",
    "err_flash_cfg_desc_crc_err",
    "err_flash_cfg_none",
    "err_flash_cfg_out_of_bounds",
    "err_flash_fw_too_large",
    "err_devcfg_already_engaged",
    "err_devcfg_acquire_failed",
    "err_devcfg_not_acquired",
    "err_devcfg_bad_size",
    "err_devcfg_prepare_task_start_failed",
    "err_devcfg_prepare_failed",
    "err_devcfg_unexpected",
    "err_devcfg_write_failed",
    "err_devcfg_finalize_failed",
    "err_devcfg_no_raw_config",
    "err_devcfg_not_in_read_state",
    "err_devcfg_read_error",
    "err_devcfg_empty_rx",
    "err_devcfg_already_recvd",
    "err_bl_acquire_failed",
    "err_bl_already_engaged",
    "err_bl_unexpected",
    "err_bl_def_corrupt",
    "err_bl_too_long",
    "err_bl_hash_failed",
    "err_bl_upload_corrupt",
    "err_bl_serial_invalid",
    "err_bl_serial_required",
    "err_bl_serial_set_failed",
    "err_bl_write_corrupt",
    "err_log_not_found",
    "err_log_already_engaged",
    "err_log_acquire_failed",
    "err_log_empty",
    "err_log_not_engaged",
    "err_log_out_of_bounds",
    "err_cspi_read_validate",
    "err_nw_unknown_cmd",
    "err_nw_bad_data",
    "err_canfw_invalid_bus",
    "err_canfw_udp_failed_to_start",
    "err_can_full",
    "err_can_mode",
    "err_can_mismatch",
    "err_can_id",
    "err_can_dlc",
    "err_can_malformed",
    "err_can_no_bus",
    "err_prod_bl_crc_err",
    "err_prod_bl_flash_fail",
};

// E_NONE is entry 11 of the table and has value 0, so the table lines up only if the codes run
// without gaps from E_MIN at -11.
constexpr qint32 lowestCode = qint32(DeviceError::E_MIN);
constexpr qint32 highestCode = qint32(DeviceError::err_prod_bl_flash_fail);
static_assert(qsizetype(std::size(errorNames)) == highestCode - lowestCode + 1);
static_assert(highestCode == 71 && qint32(DeviceError::E_NONE) == 0);

} // namespace

// The index is the code minus lowestCode. Code 0 reads entry 11, "E_NONE", and 71 reads the last
// entry. E_MIN's own code, and any code outside the range, gives an empty string.
QString errorName(qint32 code)
{
    // E_MIN only marks the lower bound; it is never reported as a name.
    if (code <= lowestCode || code > highestCode)
        return QString();
    return QString::fromLatin1(errorNames[code - lowestCode]);
}

} // namespace vx
