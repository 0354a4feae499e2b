/*
 * Builds the whole agreement as one plain-text QString. It starts with a heading block holding the
 * product's name, version, release date and two owners from product/identity.h, then adds the
 * fixed paragraphs of AGREEMENT_BODY. Nothing here keeps state, so each call rebuilds the same
 * text. Each line ends with one newline, and an empty line comes from appending one more.
 */
#include "agreement/agreement_text.h"

#include "product/identity.h"

namespace oskavin {

namespace {

// The articles and the closing sentence, one paragraph per entry; the text
// puts an empty line between every two of them.
constexpr const char16_t *AGREEMENT_BODY[] = {
    u"ĐIỀU 1. PHẠM VI ÁP DỤNG",
    u"1.1. Thỏa thuận này được lập giữa các chủ sở hữu nêu trên và người sử dụng phần mềm (sau đây gọi là \"Người dùng\").",
    u"1.2. Thỏa thuận áp dụng cho phiên bản phần mềm nêu trên.",
    u"1.3. Người dùng chỉ sử dụng được phần mềm sau khi đã chấp nhận toàn bộ Thỏa thuận này.",

    u"ĐIỀU 2. CẤP QUYỀN SỬ DỤNG",
    u"2.1. Chủ sở hữu cấp cho Người dùng quyền sử dụng phần mềm miễn phí, không độc quyền và không chuyển nhượng, cho mục đích cá nhân.",
    u"2.2. Phần mềm dành cho một người dùng trên một máy tính. Phần mềm giúp Người dùng theo dõi các gói dịch vụ số cùng ngày hết hạn, nhắc nghỉ ngơi sau một khoảng thời gian do Người dùng chọn và ghi nhật ký các thao tác.",
    u"2.3. Người dùng được sao chép phần mềm để sao lưu hoặc để sử dụng trên máy tính khác của chính mình.",

    u"ĐIỀU 3. CÁC HẠN CHẾ",
    u"3.1. Người dùng không được bán, cho thuê hoặc thu phí đối với phần mềm hay bất kỳ bản sao nào của phần mềm.",
    u"3.2. Người dùng không được gỡ bỏ hoặc thay đổi tên phần mềm, số phiên bản và thông tin chủ sở hữu ghi trong phần mềm.",
    u"3.3. Người dùng không được sử dụng phần mềm vào mục đích trái pháp luật.",

    u"ĐIỀU 4. QUYỀN SỞ HỮU",
    u"4.1. Phần mềm và tên gọi OSKAVIN thuộc quyền sở hữu của các chủ sở hữu nêu trên.",
    u"4.2. Thỏa thuận này chỉ cấp quyền sử dụng; quyền sở hữu phần mềm không được chuyển giao cho Người dùng.",
    u"4.3. Dữ liệu do Người dùng nhập vào phần mềm thuộc về Người dùng.",

    u"ĐIỀU 5. DỮ LIỆU VÀ QUYỀN RIÊNG TƯ",
    u"5.1. Phần mềm lưu dữ liệu của mình trong một tệp dữ liệu ở định dạng JSON, đặt trong thư mục làm việc của phần mềm trên máy tính của Người dùng. Tệp gồm danh sách gói số, nhật ký thao tác, việc chấp nhận Thỏa thuận này và thời điểm chấp nhận. Nếu tệp dữ liệu không đọc được, phần mềm giữ lại tệp đó dưới một tên khác trong cùng thư mục trước khi ghi tệp mới.",
    u"5.2. Phần mềm không sử dụng mạng: không gửi, không nhận và không chia sẻ dữ liệu với bất kỳ máy chủ hay bên thứ ba nào.",
    u"5.3. Nhật ký thao tác ghi lại các thao tác như chấp nhận Thỏa thuận, thêm hoặc xóa gói số, bắt đầu hoặc dừng đếm giờ nhắc nghỉ, cùng thời điểm thực hiện; nhật ký chỉ được lưu trong tệp dữ liệu nói trên.",
    u"5.4. Tệp dữ liệu không được mã hóa; người có quyền truy cập máy tính có thể đọc nội dung của tệp. Chủ sở hữu không giữ bản sao nào của dữ liệu, vì vậy Người dùng tự bảo vệ và sao lưu tệp dữ liệu của mình.",

    u"ĐIỀU 6. MIỄN TRỪ BẢO ĐẢM",
    u"6.1. Phần mềm được cung cấp miễn phí theo nguyên trạng, không kèm bất kỳ bảo đảm nào, dù rõ ràng hay ngụ ý, kể cả bảo đảm về việc phù hợp với một mục đích cụ thể.",
    u"6.2. Số ngày còn lại của các gói số được tính từ ngày hết hạn do Người dùng nhập và ngày hiện tại của máy tính. Phần mềm không kết nối với nhà cung cấp dịch vụ, không gia hạn và không thanh toán thay Người dùng.",
    u"6.3. Lời nhắc nghỉ ngơi chỉ mang tính hỗ trợ và không thay thế lời khuyên của chuyên gia y tế.",

    u"ĐIỀU 7. GIỚI HẠN TRÁCH NHIỆM",
    u"7.1. Trong phạm vi pháp luật cho phép, chủ sở hữu không chịu trách nhiệm về thiệt hại phát sinh từ việc sử dụng hoặc không thể sử dụng phần mềm, kể cả việc mất dữ liệu hay bỏ lỡ thời hạn gia hạn của một gói dịch vụ.",
    u"7.2. Người dùng tự chịu trách nhiệm về tính chính xác của thông tin mình nhập vào phần mềm.",

    u"ĐIỀU 8. HIỆU LỰC VÀ CHẤM DỨT",
    u"Thỏa thuận có hiệu lực từ khi Người dùng xác nhận đồng ý và kéo dài trong suốt thời gian Người dùng sử dụng phần mềm. Việc chấp nhận được ghi vào tệp dữ liệu, nên Thỏa thuận không hiển thị lại ở những lần mở sau; nếu tệp dữ liệu bị xóa hoặc không đọc được, Thỏa thuận sẽ hiển thị lại ở lần mở kế tiếp. Người dùng có thể chấm dứt Thỏa thuận bất kỳ lúc nào bằng cách ngừng sử dụng và xóa phần mềm cùng tệp dữ liệu khỏi máy tính. Thỏa thuận tự chấm dứt khi Người dùng vi phạm Điều 3.",

    u"Bằng việc tích chọn ô bên dưới, Người dùng xác nhận đã đọc, hiểu và đồng ý với toàn bộ nội dung của Thỏa thuận này.",
};

} // namespace

// With no length given, fromUtf16 reads each identity string up to its terminating zero.
QString agreement_text()
{
    const QString line_break = QStringLiteral(u"\n");
    QString text;
    // The text opens with an empty line, so the heading sits on its second line.
    text += line_break;
    text += QStringLiteral(u"THỎA THUẬN CẤP QUYỀN SỬ DỤNG PHẦN MỀM OSKAVIN") + line_break;
    text += line_break;
    text += QStringLiteral(u"Tên phần mềm: ") + QString::fromUtf16(APP_NAME) + line_break;
    text += QStringLiteral(u"Phiên bản: ") + QString::fromUtf16(VERSION) + line_break;
    text += QStringLiteral(u"Ngày phát hành phiên bản: ") + QString::fromUtf16(RELEASE_DATE) + line_break;
    text += line_break;
    text += QStringLiteral(u"Chủ sở hữu:") + line_break;
    text += QStringLiteral(u"- ") + QString::fromUtf16(OWNER_PRIMARY) + line_break;
    text += QStringLiteral(u"- ") + QString::fromUtf16(OWNER_CO) + line_break;
    text += line_break;
    // `first` keeps the separator off the first paragraph, so the empty line after the owners is
    // not doubled. With paragraphs A, B and C the body becomes "A\n\nB\n\nC", with exactly one
    // empty line between each pair.
    bool first = true;
    for (const char16_t *paragraph : AGREEMENT_BODY) {
        if (!first)
            text += line_break + line_break;
        text += QString::fromUtf16(paragraph);
        first = false;
    }
    // Ends the last paragraph's line. Without it the text would stop mid-line.
    text += line_break;
    return text;
}

} // namespace oskavin
